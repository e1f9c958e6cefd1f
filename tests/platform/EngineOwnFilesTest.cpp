// A backup of a home that holds the engine's data folder and the program's
// single-copy lock takes neither: copying the lock would open and close it
// inside the program, and closing any descriptor of it drops the lock.

#include "StandInEngine.h"

#include <QDirIterator>

#include <cstdlib>
#include <optional>

namespace {

using vl::test::wide;

// Sets a variable (or removes it) for one test and puts it back after.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedVariable() { m_saved ? qputenv(m_name, *m_saved) : qunsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

class EngineOwnFiles : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_home.isValid() && m_drive.isValid());
        ASSERT_TRUE(QFile::link(home(), link()));
    }

    QString home() const { return m_home.path() + QStringLiteral("/home"); }
    QString link() const { return m_home.path() + QStringLiteral("/link"); }

    // Every file the drive holds, below its profiles' copies.
    QStringList copiesOnDrive() const
    {
        QStringList files;
        QDirIterator it(m_drive.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(m_drive.path().size());
        files.sort();
        return files;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_drive;
};

TEST_F(EngineOwnFiles, BackupOfTheHomeLeavesTheEngineDataAndTheLockOut)
{
    struct Case {
        const char* label;
        bool throughLink; // the data home named by another spelling of the home
    };
    for (const Case& c : { Case{ "as the home", false }, Case{ "through a link to the home", true } }) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(QDir(home()).removeRecursively());
        ASSERT_TRUE(QDir(m_drive.path()).removeRecursively() && QDir().mkpath(m_drive.path()));
        write(home() + QStringLiteral("/docs/letter.txt"), "mine");
        const QString dataHome = (c.throughLink ? link() : home()) + QStringLiteral("/.local/share");
        QDir().mkpath(dataHome);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedVariable data("XDG_DATA_HOME", QFile::encodeName(dataHome));

        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(wide(dataHome + QStringLiteral("/VelmoraEngine")).c_str());
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlAPP_Setup(wide(m_drive.path()).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        // The program asks whether it runs already: the engine takes the lock.
        const std::wstring running = vlAPP_IsProcessRunning(L"VelmoraBackup");
        ASSERT_NE(running.find(L"count=\"1\""), std::wstring::npos) << std::string(running.begin(), running.end());
        ASSERT_TRUE(QFileInfo::exists(home() + QStringLiteral("/.local/share/VelmoraBackup.lock")));
        vlBackupControl_SetTreeFolders(wide(home()).c_str(), wide(m_drive.path()).c_str());
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"");
        backupEvents();
        ASSERT_TRUE(QDir(home() + QStringLiteral("/.local/share/VelmoraEngine/profiles")).exists());

        ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
        eventsUntil(L"sync_end");
        const QString copies = QStringLiteral("/profiles/Home/files") + home();
        EXPECT_EQ(copiesOnDrive().filter(copies).join(QLatin1Char(' ')).toStdString(),
            (copies + QStringLiteral("/docs/letter.txt")).toStdString());
        vlBackupControl_Reset();
    }
}

} // namespace
