// What the engine writes of a profile follows a fresh read of its records:
// a password changed on another computer, by another engine on this data
// folder or while the drive was away is never undone by a later save here,
// another person's drive at the same place is never written, and a link on
// the way below the engine's own folders is never written through.

#include "DriveAndHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <ostream>
#include <string>

namespace {

using vl::test::wide;

constexpr wchar_t kNewPassword[] = L"N3w!password";

class RecordSavesTest : public vl::test::DriveAndHomeTest
{
protected:
    QString computer() const { return QString::fromStdWString(dataFolder()); }

    // Every save the open profile makes: the default, the options, a backup's figures.
    void saveEveryWay(bool withABackup)
    {
        for (int round = 0; round < 2; ++round) {
            vlBackup_SetDefaultProfile(L"Home");
            vlBackup_SetDefaultProfile(L"");
            const std::wstring xml = vlBackup_ReadProfile(L"Home");
            EXPECT_STREQ(vlBackup_UpdateCurrentProfile(xml.c_str()), kSuccessAnswer);
            if (withABackup)
                backUp();
        }
    }

    // The files of the profile's records on both sides, by path.
    using Records = std::map<QString, QByteArray>;
    Records records(const QString& driveFolder) const
    {
        Records files;
        for (const QString& side : { computer(), driveFolder })
            for (const char* name : { "account.xml", "profile.xml" }) {
                const QString path = side + QStringLiteral("/profiles/Home/") + QLatin1String(name);
                files[path] = read(path);
            }
        return files;
    }
    static void putBack(const Records& files, const QString& from = {}, const QString& to = {})
    {
        for (const auto& [path, bytes] : files) {
            QString place = path;
            if (!from.isEmpty() && place.startsWith(from))
                place = to + place.mid(from.size());
            write(place, bytes);
        }
    }
};

// A changes nothing of the password, but saves its profile again and again
// after the change, while it has the profile open: the new password opens
// on both computers afterwards, the old one does not.
TEST_F(RecordSavesTest, PasswordChangedElsewhereSurvivesEverySaveHere)
{
    enum class Where { OtherComputer, SameDataFolder, DriveAway };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        { "on another computer, this one running", Where::OtherComputer },
        { "by another engine on this data folder", Where::SameDataFolder },
        { "on another computer while the drive was away from this one", Where::DriveAway },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        profileWithALetter();
        const Records before = records(drive());

        // The change, made elsewhere on these very records.
        QTemporaryDir dataB;
        QTemporaryDir homeB;
        ASSERT_TRUE(dataB.isValid() && homeB.isValid());
        if (c.where == Where::SameDataFolder)
            restart();
        else
            startOn(dataB.path(), homeB.path(), drive());
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(kNewPassword, L"the new hint"), kSuccessAnswer);
        vlBackup_LogOffCurrentProfile();
        const Records changed = records(drive());

        // This computer has the profile open from before the change.
        putBack(before);
        restart();
        ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
        if (c.where == Where::DriveAway) {
            const QString away = drive() + QStringLiteral("-away");
            ASSERT_TRUE(QDir().rename(drive(), away));
            saveEveryWay(false);
            putBack(changed, drive(), away); // changed on B meanwhile
            ASSERT_TRUE(QDir().rename(away, drive()));
            saveEveryWay(true);
        } else {
            putBack(changed);
            saveEveryWay(true);
        }
        vlBackup_LogOffCurrentProfile();

        restart();
        EXPECT_TRUE(holds(open(kPassword), L"wrong_password"));
        ASSERT_TRUE(holds(open(kNewPassword), L"profile_loaded"));
        EXPECT_NE(std::wstring(vlBackup_ReadProfile(L"Home")).find(L"recovery=\"the new hint\""), std::wstring::npos);
        letterRestores();
        vlBackup_LogOffCurrentProfile();
        if (c.where != Where::SameDataFolder) {
            startOn(dataB.path(), homeB.path(), drive());
            EXPECT_TRUE(holds(open(kPassword), L"wrong_password"));
            EXPECT_TRUE(holds(open(kNewPassword), L"profile_loaded"));
            vlBackup_LogOffCurrentProfile();
        }
    }
}

// Another person's drive, holding their own profile "Home", put at the same
// place while this computer's "Home" is open and live backup runs, at one
// moment of a live pass each: their record is never written, and no copy of
// this computer's files lands beside theirs.
struct SwapMoment {
    const char* name;
    const char* point; // where the live pass is when the drives are swapped
    bool copies; // the pass has a new file to copy
};

void PrintTo(const SwapMoment& moment, std::ostream* out)
{
    *out << moment.name;
}

class AnotherPersonsDrive : public RecordSavesTest, public ::testing::WithParamInterface<SwapMoment>
{
};

// Swapped on the engine's own thread, held at the point: the pass goes on
// from there with the other drive in place.
struct Swap {
    std::string point;
    QString ours;
    QString theirs;
    QString aside;
    std::atomic_bool done{ false };
    std::atomic_bool swapped{ false };
};
Swap g_swap;

TEST_P(AnotherPersonsDrive, AtTheSamePlaceIsNeverWritten)
{
    const SwapMoment& moment = GetParam();
    constexpr wchar_t kTheirPassword[] = L"Th31r!pass";
    QTemporaryDir theirData;
    QTemporaryDir theirHome;
    QTemporaryDir theirDrive;
    ASSERT_TRUE(theirData.isValid() && theirHome.isValid() && theirDrive.isValid());
    startOn(theirData.path(), theirHome.path(), theirDrive.path());
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", kTheirPassword, L"their hint"), L"SUCCESS");
    vlBackup_LogOffCurrentProfile();

    restart();
    profileWithALetter();
    ASSERT_TRUE(holds(open(kPassword), L"profile_loaded"));
    vlBackupControl_SetLiveInterval(20);
    ASSERT_STREQ(vlBackup_StartSync(L"live"), kSuccessAnswer);
    eventsUntil(L"sync_end");

    // What their record folder holds, name by name (a file by its digest).
    const auto theirFiles = [](const QString& record) {
        std::map<std::string, std::string> files;
        QDirIterator it(record, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path.mid(record.size()).toStdString()] = QFileInfo(path).isFile()
                ? QCryptographicHash::hash(read(path), QCryptographicHash::Sha256).toHex().toStdString()
                : std::string("<folder>");
        }
        return files;
    };
    const auto before = theirFiles(theirDrive.path() + QStringLiteral("/profiles/Home"));
    ASSERT_FALSE(before.empty());
    const QString ours = drive() + QStringLiteral("/profiles");
    g_swap.point = moment.point;
    g_swap.ours = ours;
    g_swap.theirs = theirDrive.path() + QStringLiteral("/profiles");
    g_swap.aside = drive() + QStringLiteral("/ours");
    g_swap.swapped = false;
    g_swap.done = false;
    vlBackupControl_SetCopyPointHook(
        [](const char* point, void*) {
            if (g_swap.point != point || g_swap.done.exchange(true))
                return;
            g_swap.swapped = QDir().rename(g_swap.ours, g_swap.aside) && QDir().rename(g_swap.theirs, g_swap.ours);
        },
        nullptr);
    if (moment.copies)
        write(home() + QStringLiteral("/Letters/since.txt"), "a letter written since");
    const QString theirRecord = ours + QStringLiteral("/Home/");
    // The pass after the swap copies nothing there, and says so.
    bool said = false;
    while (!said) {
        const auto events = eventsUntil(L"sys_event");
        if (events.empty() || typeOf(events.back()) != L"sys_event")
            break;
        said = events.back().find(L"another profile") != std::wstring::npos;
    }
    vlBackupControl_SetCopyPointHook(nullptr, nullptr);
    ASSERT_TRUE(g_swap.swapped);
    EXPECT_TRUE(said);
    write(home() + QStringLiteral("/Letters/new.txt"), "a letter written later");

    saveEveryWay(false);
    vlBackup_SetDefaultProfile(L"Home");
    // Asked during the live watch: the drive is read at its turn, the
    // refusal said as its begin, reason and end, and live backup watches on.
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), kSuccessAnswer);
    const auto refused = eventsUntil(L"sync_end");
    EXPECT_TRUE(holds(refused, L"presync_begin"));
    EXPECT_TRUE(holds(refused, L"sys_event", L"another profile"));
    EXPECT_TRUE(holds(refused, L"sync_end", L"INTERRUPTED"));
    EXPECT_FALSE(holds(refused, L"sys_event", L"not watching"));
    vlBackup_StopSync(L"live");
    ASSERT_EQ(vlBackupControl_WaitForWork(kEventWaitMs), 1);
    backupEvents();
    vlBackup_LogOffCurrentProfile();

    EXPECT_EQ(theirFiles(ours + QStringLiteral("/Home")), before);
    EXPECT_FALSE(QFileInfo::exists(theirRecord + QStringLiteral("files")));
    // They still open it with their own password, on their computer.
    startOn(theirData.path(), theirHome.path(), drive());
    EXPECT_TRUE(holds(open(kPassword), L"wrong_password"));
    EXPECT_TRUE(holds(open(kTheirPassword), L"profile_loaded"));
    vlBackup_LogOffCurrentProfile();
    backupEvents();
}

INSTANTIATE_TEST_SUITE_P(Moments, AnotherPersonsDrive,
    ::testing::Values(SwapMoment{ "before_the_pass_looks_at_the_drive", "live-look", false },
        SwapMoment{ "after_its_look_before_it_walks", "live-pass", false },
        SwapMoment{ "as_its_first_copy_is_asked", "copy-asked", true },
        SwapMoment{ "with_its_batch_written", "batch-written", true },
        SwapMoment{ "with_its_batch_durable_before_it_is_put_in_place", "batch-durable", true }),
    [](const ::testing::TestParamInfo<SwapMoment>& info) { return std::string(info.param.name); });

// A link anywhere below the engine's own folders, on the drive or in the
// data folder, leads to a folder elsewhere holding what the engine would
// find there: nothing is written through it, neither records, nor the
// plain-copies list, nor copies, and deleting the profile removes nothing
// there.
TEST_F(RecordSavesTest, LinkOnTheWayBelowTheEnginesFoldersIsNeverWrittenThrough)
{
    struct Case {
        const char* name;
        bool onDrive;
        const char* folder; // below the drive or the data folder
    };
    const Case cases[] = {
        { "the drive's profiles folder", true, "profiles" },
        { "the profile's folder on the drive", true, "profiles/Home" },
        { "the drive's copies folder", true, "profiles/Home/files" },
        { "the data folder's profiles folder", false, "profiles" },
        { "the profile's folder in the data folder", false, "profiles/Home" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        deleteProfile(L"Home");
        // Made without a password, it gets one later: its plain copies are listed then.
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        ASSERT_TRUE(holds(open(L""), L"profile_loaded"));
        write(home() + QStringLiteral("/Letters/letter.txt"), kLetter);
        backUp();
        vlBackup_LogOffCurrentProfile();

        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const QString place = (c.onDrive ? drive() : computer()) + QLatin1Char('/') + QLatin1String(c.folder);
        const QString outside = elsewhere.path() + QStringLiteral("/moved");
        ASSERT_TRUE(QDir().rename(place, outside));
        ASSERT_TRUE(QFile::link(outside, place));
        // What lies outside, name by name.
        const auto snapshot = [&outside] {
            std::map<QString, QByteArray> files;
            QDirIterator it(outside, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                files[path] = QFileInfo(path).isFile() ? read(path) : QByteArray("<folder>");
            }
            return files;
        };
        const auto before = snapshot();
        if (c.onDrive && QLatin1String(c.folder) == QLatin1String("profiles")) {
            // The records it leads to are not the drive's: a computer that
            // never saw the profile opens none from there, and says so.
            QTemporaryDir newData;
            ASSERT_TRUE(newData.isValid());
            startOn(newData.path(), home(), drive());
            EXPECT_STREQ(vlBackup_ListProfiles(), L"<profiles><name>Home</name></profiles>");
            const std::wstring answer = vlBackup_SetCurrentProfile(L"Home", L"");
            EXPECT_NE(answer.find(L"cannot be opened"), std::wstring::npos) << answer;
            vlBackup_ClearLastError();
        }

        restart();
        vlBackup_ListProfiles();
        vlBackup_SetDefaultProfile(L"Home");
        if (holds(open(L""), L"profile_loaded")) {
            write(home() + QStringLiteral("/Letters/new.txt"), "a new letter");
            vlBackup_ChangeCurrentProfilePassword(kNewPassword, L"");
            backUp();
            const std::wstring xml = vlBackup_ReadProfile(L"Home");
            vlBackup_UpdateCurrentProfile(xml.c_str());
            vlBackup_SetDefaultProfile(L"");
            vlBackup_LogOffCurrentProfile();
        }
        deleteProfile(L"Home");
        EXPECT_EQ(snapshot(), before);

        // The link itself may go with the profile; what it led to never does.
        if (QFileInfo(place).isSymLink())
            ASSERT_TRUE(QFile::remove(place));
    }
}

// This computer's profiles folder, or the profile's own folder in it, is a
// link: the profile opens from the records it leads to, but the engine writes
// none through it, and every refused save (the settings, the password) says
// that the link is why, naming it, in a whole sentence.
TEST_F(RecordSavesTest, LinkedFolderOnThisComputerIsTheSaidReasonOfEveryRefusedSave)
{
    for (const char* folder : { "profiles", "profiles/Home" }) {
        SCOPED_TRACE(folder);
        restart();
        deleteProfile(L"Home");
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const QString place = computer() + QLatin1Char('/') + QLatin1String(folder);
        const QString outside = elsewhere.path() + QStringLiteral("/moved");
        ASSERT_TRUE(QDir().rename(place, outside));
        ASSERT_TRUE(QFile::link(outside, place));

        restart();
        vlBackup_ListProfiles();
        ASSERT_TRUE(holds(open(L""), L"profile_loaded"));
        const std::wstring xml = vlBackup_ReadProfile(L"Home");
        const std::wstring link = wide(place);
        const std::wstring reason = L"the folder " + link
            + L" on this computer is a link, and the engine writes the record of a profile only in a folder of its "
              L"own.";
        const std::wstring settings = vlBackup_UpdateCurrentProfile(xml.c_str());
        EXPECT_EQ(settings.rfind(L"<error ", 0), 0u) << settings;
        EXPECT_NE(settings.find(L"The settings of the profile were not stored: " + reason), std::wstring::npos)
            << settings;
        vlBackup_ClearLastError();
        const std::wstring password = vlBackup_ChangeCurrentProfilePassword(kNewPassword, L"");
        EXPECT_EQ(password.rfind(L"<error ", 0), 0u) << password;
        EXPECT_NE(password.find(L"The password was not changed: " + reason), std::wstring::npos) << password;
        vlBackup_ClearLastError();
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        ASSERT_TRUE(QFile::remove(place));
        ASSERT_TRUE(QDir().rename(outside, place));
    }
}

} // namespace
