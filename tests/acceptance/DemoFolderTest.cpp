// The demo folder that ./run.sh lays out before it starts a program: the
// engines' settings file keeps every line a person wrote in it (a campaign,
// a home of their own) and gains only the settings it lacks, and the folder
// the program starts in is the person's home, where its file dialogs open.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class DemoFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString demo() const { return m_folder.filePath(QStringLiteral("demo")); }
    QString settingsFile() const { return demo() + QStringLiteral("/VelmoraEngine/engine.ini"); }

    // Runs the script on the demo folder; the folder it prints, or a failure.
    ::testing::AssertionResult prepare(QString* startFolder)
    {
        QProcess script;
        script.start(QStringLiteral("bash"), { QStringLiteral(VL_SOURCE_DIR "/scripts/prepare-demo.sh"), demo() });
        if (!script.waitForFinished(60000))
            return ::testing::AssertionFailure() << "the script did not end";
        const QByteArray errors = script.readAllStandardError();
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
            return ::testing::AssertionFailure() << "the script failed: " << errors.toStdString();
        *startFolder = QString::fromLocal8Bit(script.readAllStandardOutput()).chopped(1);
        return ::testing::AssertionSuccess();
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_folder;
};

TEST_F(DemoFolder, FreshFolderGetsTheDemoHomeTheOnlineServiceAndStartsInTheDocuments)
{
    QString start;
    ASSERT_TRUE(prepare(&start));
    const QString documents = demo() + QStringLiteral("/documents");
    EXPECT_EQ(read(settingsFile()), "home=" + documents.toLocal8Bit() + "\nonline=true\n");
    EXPECT_EQ(start, documents);
    EXPECT_TRUE(QFileInfo(demo() + QStringLiteral("/drive")).isDir());
    EXPECT_EQ(read(documents + QStringLiteral("/Letters/welcome.txt")), "A first letter to back up.\n");
}

// Each start keeps what the person wrote, in its order, and adds only what is
// missing, once.
TEST_F(DemoFolder, SettingsThePersonWroteSurviveEveryStart)
{
    const QString ownHome = m_folder.filePath(QStringLiteral("my home"));
    ASSERT_TRUE(QDir().mkpath(ownHome));
    const QByteArray home = ownHome.toLocal8Bit();
    const QByteArray documents = demo().toLocal8Bit() + "/documents";
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
        QString start;
    } cases[] = {
        { "a campaign added to the demo's file",
            "home=" + documents + "\nonline=true\ncampaign=http://127.0.0.1:8080/offer.html\n",
            "home=" + documents + "\nonline=true\ncampaign=http://127.0.0.1:8080/offer.html\n", demo() + "/documents" },
        { "a home of the person's own and a comment, no online line",
            "# mine\nhome=" + home + "\ncampaign=https://example.org/\n",
            "# mine\nhome=" + home + "\ncampaign=https://example.org/\nonline=true\n", ownHome },
        { "the online service switched off, no home, no end of line",
            "online=false\r\ncampaign=http://127.0.0.1/",
            "online=false\r\ncampaign=http://127.0.0.1/\nhome=" + documents + "\n", demo() + "/documents" },
        { "a home that names no folder: the engine uses none, the program starts in the documents",
            "home=" + home + "/gone\nonline=true\n", "home=" + home + "/gone\nonline=true\n",
            demo() + "/documents" },
        { "the last of two home lines counts, as for the engine",
            "home=/nowhere\nhome=" + home + "\nonline=true\n", "home=/nowhere\nhome=" + home + "\nonline=true\n",
            ownHome },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(settingsFile(), c.before));
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            QString folder;
            ASSERT_TRUE(prepare(&folder));
            EXPECT_EQ(read(settingsFile()), c.after);
            EXPECT_EQ(folder, c.start);
        }
        // Nothing left beside the settings file.
        EXPECT_EQ(QDir(demo() + QStringLiteral("/VelmoraEngine")).entryList(QDir::Files | QDir::Hidden),
            QStringList{ QStringLiteral("engine.ini") });
    }
}

} // namespace
