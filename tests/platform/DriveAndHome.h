#pragma once

// An engine started from a drive folder, on a computer whose person's files
// are a home folder of their own: the setting of the tests that take a drive
// from one computer to another.

#include "StandInEngine.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace vl::test {

class DriveAndHomeTest : public StandInEngineTest
{
protected:
    static constexpr wchar_t kSuccessAnswer[] = L"<result><status>SUCCESS</status></result>";
    static constexpr wchar_t kPassword[] = L"S3cret!pass";
    static constexpr char kLetter[] = "a letter backed up under the profile's own key";

    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_drive.isValid() && m_home.isValid());
        restart();
    }

    QString drive() const { return m_drive.path(); }
    QString home() const { return m_home.path(); }

    // The program starting from the drive on a computer whose engine keeps
    // its data in `data` and finds the person's files in `personsHome`.
    void startOn(const QString& data, const QString& personsHome) { startOn(data, personsHome, drive()); }
    // The same from `startDrive` (a drive folder that is not there: the drive is away).
    void startOn(const QString& data, const QString& personsHome, const QString& startDrive)
    {
        vlBackupControl_SetDataFolder(wide(data).c_str());
        write(data + QStringLiteral("/engine.ini"), "home=" + personsHome.toUtf8() + "\n");
        vlAPP_Setup(wide(startDrive).c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        m_configFound = vlBackup_IsConfigFound(wide(startDrive).c_str());
        vlBackup_Start(wide(startDrive).c_str(), L"VelmoraBackup", L"1", L"1.0");
        backupEvents();
    }
    void restart() { startOn(QString::fromStdWString(dataFolder()), home()); }

    std::vector<std::wstring> open(const wchar_t* password)
    {
        EXPECT_STREQ(vlBackup_SetCurrentProfile(L"Home", password), kSuccessAnswer);
        return backupEvents();
    }
    std::vector<std::wstring> restore(const QString& id, const QString& destination)
    {
        EXPECT_STREQ(vlBackup_StartRestore(wide(id).c_str(), wide(destination).c_str()), kSuccessAnswer);
        return eventsUntil(L"copy_end");
    }
    static bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
    {
        for (const auto& event : events)
            if (typeOf(event) == type && event.find(part) != std::wstring::npos)
                return true;
        return false;
    }

    std::vector<std::wstring> backUp()
    {
        EXPECT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
        return eventsUntil(L"sync_end");
    }

    // A new profile "Home" whose copies hold a letter, logged off.
    void profileWithALetter()
    {
        const std::wstring deleted = deleteProfile(L"Home");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kPassword, L""), L"SUCCESS")
            << "the earlier profile stayed: " << QString::fromStdWString(deleted).toStdString();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        write(home() + QStringLiteral("/Letters/letter.txt"), kLetter);
        backUp();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
    }
    // The letter restores as it was: the profile opened with its own key.
    void letterRestores()
    {
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        EXPECT_TRUE(holds(restore(QStringLiteral("device:") + home(), out.path()), L"copy_end", L"COMPLETE"));
        EXPECT_EQ(
            read(out.path() + QLatin1Char('/') + QFileInfo(home()).fileName() + QStringLiteral("/Letters/letter.txt")),
            kLetter);
    }

    // What the drive said when the engine last started: whether it holds a configuration.
    std::wstring m_configFound;

private:
    QTemporaryDir m_drive;
    QTemporaryDir m_home;
};

} // namespace vl::test
