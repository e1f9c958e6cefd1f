// What the sync engine leaves on the drive: copies a finder cannot read
// without the PIN, a PIN check that costs a search dearly, and a restore that
// gives back the same files.

#include "SyncMachineFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>

namespace {

using vl::test::SyncMachineTest;

class SyncDriveCopies : public SyncMachineTest
{
protected:
    void SetUp() override
    {
        SyncMachineTest::SetUp();
        QByteArray noise(3 * 1024 * 1024 + 17, '\0');
        QRandomGenerator generator(7);
        for (char& byte : noise)
            byte = char(generator.bounded(256));
        // Text a finder would search for, a file larger than one piece of the
        // encryption's stream, an empty one, a name with markup in it.
        files = {
            { QStringLiteral("Letters/to the bank.txt"), QByteArray("My account number is 0042-1337 and my PIN ") },
            { QStringLiteral("Letters/a & b.txt"), QByteArray(3000, 'x') + "Dear Ada" },
            { QStringLiteral("Pictures/holiday.raw"), noise },
            { QStringLiteral("empty.txt"), QByteArray() },
        };
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(write(home(name), bytes));
        vlSync_Start(drive().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Travel", L"4711", L"the door", 1, -1);
        ASSERT_EQ(status(), L"");
        ASSERT_EQ(open(L"Travel", L"4711"), L"");
    }

    [[nodiscard]] QString home(const QString& name) const { return path("home/") + name; }
    [[nodiscard]] QString copy(const QString& name) const
    {
        return profileFolder(QStringLiteral("Travel")) + QStringLiteral("/files/") + name;
    }

    // Each copy exists, differs from its file and holds none of its text.
    void expectNoPlainText() const
    {
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(QFileInfo::exists(copy(name)));
            const QByteArray stored = read(copy(name));
            EXPECT_NE(stored, bytes);
            if (bytes.size() >= 8) {
                EXPECT_FALSE(stored.contains(bytes.right(8))) << "the copy holds the file's text";
            }
        }
        EXPECT_FALSE(read(copy(QStringLiteral("Letters/to the bank.txt"))).contains("0042-1337"));
    }

    // Every file restored into `folder` is its file, byte for byte.
    void expectRestored(const QString& folder) const
    {
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name.toStdString());
            const QString restored = QDir(folder).filePath(name);
            ASSERT_TRUE(QFileInfo::exists(restored));
            EXPECT_EQ(read(restored), bytes);
            EXPECT_EQ(QFileInfo(restored).lastModified().toSecsSinceEpoch(),
                QFileInfo(home(name)).lastModified().toSecsSinceEpoch());
        }
    }

    // The profile's settings on the drive, as text.
    [[nodiscard]] QString profileIni() const
    {
        return profileFolder(QStringLiteral("Travel")) + QStringLiteral("/profile.ini");
    }

    std::map<QString, QByteArray> files;
};

// Paths as the disk holds them: a name that is not UTF-8 cannot pass through QString.
bool writeRaw(const QByteArray& file, const QByteArray& bytes)
{
    for (qsizetype slash = file.indexOf('/', 1); slash > 0; slash = file.indexOf('/', slash + 1))
        ::mkdir(file.left(slash).constData(), 0755);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return fd >= 0 && ::close(fd) == 0 && written;
}

QByteArray readRaw(const QByteArray& file)
{
    QByteArray bytes;
    const int fd = ::open(file.constData(), O_RDONLY);
    char buffer[65536];
    for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

bool isRegularRaw(const QByteArray& file)
{
    struct stat info {
    };
    return ::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST_F(SyncDriveCopies, CopiesHoldNoPlainTextAndRestoreByteForByte)
{
    const std::wstring run = synchronise();
    EXPECT_EQ(run.find(L"<error"), std::wstring::npos) << QString::fromStdWString(run).toStdString();
    expectNoPlainText();

    const std::wstring restored = restoreInto(path("restored"));
    EXPECT_EQ(restored.find(L"<error"), std::wstring::npos) << QString::fromStdWString(restored).toStdString();
    EXPECT_NE(restored.find(L"<progress max=\"4\" part=\"files\"/>"), std::wstring::npos);
    expectRestored(path("restored"));

    // A computer that never saw the drive opens it with the PIN alone.
    vlSyncControl_Restart();
    qputenv("HOME", path("elsewhere").toLocal8Bit());
    vlSync_Start(drive().c_str(), L"velmora", -1);
    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    restoreInto(path("second"));
    expectRestored(path("second"));
}

TEST_F(SyncDriveCopies, RestoreTakesTheChosenFoldersAndOnlyAnOpenProfile)
{
    synchronise();
    vlSync_File_AddFolderToRestore(home(QStringLiteral("Letters")).toStdWString().c_str());
    EXPECT_EQ(status(), L"");
    restoreInto(path("letters"));
    EXPECT_EQ(read(path("letters/Letters/a & b.txt")), files.at(QStringLiteral("Letters/a & b.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("letters/Pictures/holiday.raw")));
    EXPECT_FALSE(QFileInfo::exists(path("letters/empty.txt")));

    vlSync_File_AddFolderToRestore(path("outside").toStdWString().c_str());
    EXPECT_NE(restoreInto(path("outside-folder")).find(L"<error"), std::wstring::npos)
        << "a folder outside the home is not the profile's";

    // Back in their places: what the person changed since comes back as it was.
    vlSync_File_RemoveFolderToRestore(path("outside").toStdWString().c_str());
    ASSERT_TRUE(write(home(QStringLiteral("Letters/to the bank.txt")), "overwritten"));
    restoreInto(QString());
    EXPECT_EQ(
        read(home(QStringLiteral("Letters/to the bank.txt"))), files.at(QStringLiteral("Letters/to the bank.txt")));

    EXPECT_NE(open(L"Travel", L"4712"), L"");
    EXPECT_NE(restoreInto(path("refused")).find(L"<error"), std::wstring::npos) << "restored without the PIN";
    EXPECT_FALSE(QFileInfo::exists(path("refused/empty.txt")));
}

// A run or restore whose end is heard is over: the next one, asked at once,
// is taken, never refused as still running.
TEST_F(SyncDriveCopies, StartAskedAsSoonAsTheEndIsHeardIsTaken)
{
    synchronise();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Refused at its turn, on its own thread: its end is its last word.
        vlSync_File_AddFolderToRestore(path("outside").toStdWString().c_str());
        const std::wstring refused = restoreInto(path("outside-folder"));
        EXPECT_NE(refused.find(L"not in the home"), std::wstring::npos) << QString::fromStdWString(refused).toStdString();
        vlSync_File_RemoveFolderToRestore(path("outside").toStdWString().c_str());
        const std::wstring restored = restoreInto(path("restored"));
        EXPECT_EQ(restored.find(L"<error"), std::wstring::npos) << QString::fromStdWString(restored).toStdString();
        const std::wstring synchronised = synchronise();
        EXPECT_EQ(synchronised.find(L"<error"), std::wstring::npos)
            << QString::fromStdWString(synchronised).toStdString();
    }
}

TEST_F(SyncDriveCopies, AlteredOrSwappedCopyIsReportedAndLeavesTheFileAlone)
{
    synchronise();
    QByteArray altered = read(copy(QStringLiteral("Pictures/holiday.raw")));
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x01);
    ASSERT_TRUE(write(copy(QStringLiteral("Pictures/holiday.raw")), altered));
    // One file's copy put in the place of another's.
    ASSERT_TRUE(
        write(copy(QStringLiteral("Letters/a & b.txt")), read(copy(QStringLiteral("Letters/to the bank.txt")))));
    ASSERT_TRUE(write(path("restored/Pictures/holiday.raw"), "kept"));
    ASSERT_TRUE(write(path("restored/Letters/a & b.txt"), "kept too"));

    const std::wstring events = restoreInto(path("restored"));
    EXPECT_EQ(read(path("restored/Pictures/holiday.raw")), "kept");
    EXPECT_EQ(read(path("restored/Letters/a & b.txt")), "kept too");
    for (const char* name : { "Pictures/holiday.raw", "Letters/a &amp; b.txt" }) {
        SCOPED_TRACE(name);
        const std::wstring item = L"<id>" + path("restored/").toStdWString() + QString::fromUtf8(name).toStdWString();
        const std::size_t at = events.find(item);
        ASSERT_NE(at, std::wstring::npos);
        const std::size_t log = events.rfind(L"<log>", at);
        const std::wstring damaged = L"<log><error code=\"21\" cause=\"DAMAGED\"/>";
        EXPECT_EQ(events.compare(log, damaged.size(), damaged), 0)
            << QString::fromStdWString(events.substr(log, at - log)).toStdString();
    }
    EXPECT_EQ(read(path("restored/Letters/to the bank.txt")), files.at(QStringLiteral("Letters/to the bank.txt")));
}

TEST_F(SyncDriveCopies, PinIsCheckedWithASlowSaltedHashAndChangesKeepTheCopies)
{
    synchronise();
    const QSettings profile(
        profileFolder(QStringLiteral("Travel")) + QStringLiteral("/profile.ini"), QSettings::IniFormat);
    const QString salt = profile.value(QStringLiteral("salt")).toString();
    const QString check = profile.value(QStringLiteral("password")).toString();
    EXPECT_GE(profile.value(QStringLiteral("iterations")).toInt(), 100000);
    EXPECT_FALSE(salt.isEmpty());
    EXPECT_NE(check,
        QString::fromLatin1(QCryptographicHash::hash(salt.toLatin1() + "4711", QCryptographicHash::Sha256).toHex()))
        << "one fast hash of salt and PIN";
    EXPECT_FALSE(read(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/profile.ini")).contains("4711"));

    vlSync_ChangePasswordProfile(L"4712", L"9999", L"", -1);
    EXPECT_NE(status(), L"") << "changed with a wrong PIN";
    vlSync_ChangePasswordProfile(L"4711", L"2468", L"", -1);
    EXPECT_EQ(status(), L"");
    EXPECT_NE(open(L"Travel", L"4711"), L"");
    ASSERT_EQ(open(L"Travel", L"2468"), L"");
    restoreInto(path("restored"));
    expectRestored(path("restored"));
}

// A profile made before its copies were encrypted: one SHA-256 of salt and
// PIN, plain copies on the drive.
TEST_F(SyncDriveCopies, ProfileWithTheOldCheckKeepsWorkingAndIsUpgradedAtItsNextRightPin)
{
    const QString folder = profileFolder(QStringLiteral("Old"));
    const QByteArray salt = "00112233445566778899aabbccddeeff";
    const QByteArray oldCheck = QCryptographicHash::hash(salt + "1357", QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(write(folder + QStringLiteral("/profile.ini"),
        "[General]\nname=Old\nhint=\nlanguage=1\nsalt=" + salt + "\npassword=" + oldCheck + "\n"));
    const QString plainCopy = folder + QStringLiteral("/files/Letters/to the bank.txt");
    ASSERT_TRUE(write(plainCopy, files.at(QStringLiteral("Letters/to the bank.txt"))));

    EXPECT_NE(open(L"Old", L"1358"), L"");
    EXPECT_EQ(read(folder + QStringLiteral("/profile.ini")).count(oldCheck), 1) << "a wrong PIN changed the profile";
    EXPECT_EQ(read(plainCopy), files.at(QStringLiteral("Letters/to the bank.txt")));

    ASSERT_EQ(open(L"Old", L"1357"), L"");
    EXPECT_FALSE(read(folder + QStringLiteral("/profile.ini")).contains(oldCheck)) << "still the fast check";
    EXPECT_FALSE(read(plainCopy).contains("0042-1337")) << "the earlier copy is still plain";

    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    EXPECT_NE(open(L"Old", L"1358"), L"");
    ASSERT_EQ(open(L"Old", L"1357"), L"");
    restoreInto(path("restored"));
    EXPECT_EQ(read(path("restored/Letters/to the bank.txt")), files.at(QStringLiteral("Letters/to the bank.txt")));
}

// A Latin-1 name from an old archive, in a folder whose name is not UTF-8 either.
TEST_F(SyncDriveCopies, NamesThatAreNotUtf8AreSynchronisedAndRestoredUnderTheirOwnBytes)
{
    const QByteArray home = QFile::encodeName(path("home"));
    const std::map<QByteArray, QByteArray> raw = {
        { "Letters/caf\xe9 cr\xe8me.txt", "Recette de la cr\xe8me" },
        { "M\xfcsik/Lied \xfc.mp3", QByteArray(70000, 'm') },
    };
    for (const auto& [name, bytes] : raw)
        ASSERT_TRUE(writeRaw(home + '/' + name, bytes));

    const std::wstring run = synchronise();
    EXPECT_EQ(run.find(L"<error"), std::wstring::npos) << QString::fromStdWString(run).toStdString();
    EXPECT_NE(run.find(L"<progress max=\"6\" part=\"files\"/>"), std::wstring::npos) << "a file left out";
    // Shown with U+FFFD for the bytes that cannot be shown.
    EXPECT_NE(run.find(L"<name>" + path("home").toStdWString() + L"/Letters/caf\uFFFD cr\uFFFDme.txt</name>"),
        std::wstring::npos)
        << QString::fromStdWString(run).toStdString();
    const QByteArray copies = QFile::encodeName(profileFolder(QStringLiteral("Travel"))) + "/files/";
    for (const auto& [name, bytes] : raw) {
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        ASSERT_TRUE(isRegularRaw(copies + name));
        EXPECT_FALSE(readRaw(copies + name).contains(bytes.left(12))) << "the copy holds the file's text";
    }

    const std::wstring restored = restoreInto(path("restored"));
    EXPECT_EQ(restored.find(L"<error"), std::wstring::npos) << QString::fromStdWString(restored).toStdString();
    EXPECT_NE(restored.find(L"<progress max=\"6\" part=\"files\"/>"), std::wstring::npos);
    for (const auto& [name, bytes] : raw) {
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        EXPECT_EQ(readRaw(QFile::encodeName(path("restored")) + '/' + name), bytes);
    }
    expectRestored(path("restored"));

    // A deleted profile leaves none of them on the drive.
    EXPECT_EQ(deleteProfile(L"Travel"), L"");
    EXPECT_FALSE(QFileInfo::exists(profileFolder(QStringLiteral("Travel"))));
}

// A person's file that happens to start as the engine's copies do, among the
// plain copies of a profile made before its copies were encrypted.
TEST_F(SyncDriveCopies, UpgradeOfAnOldProfileKeepsAPersonsFileThatLooksLikeACopy)
{
    const QByteArray looksLikeACopy = QByteArray("VLSY\x01\x00\x00\x00", 8) + QByteArray(60, 'n') + "my notes";
    const QString folder = profileFolder(QStringLiteral("Old"));
    const QByteArray salt = "00112233445566778899aabbccddeeff";
    ASSERT_TRUE(write(folder + QStringLiteral("/profile.ini"),
        "[General]\nname=Old\nhint=\nlanguage=1\nsalt=" + salt + "\npassword="
            + QCryptographicHash::hash(salt + "1357", QCryptographicHash::Sha256).toHex() + "\n"));
    ASSERT_TRUE(write(folder + QStringLiteral("/files/Notes/header.bin"), looksLikeACopy));
    ASSERT_TRUE(write(folder + QStringLiteral("/files/Letters/to the bank.txt"), "0042-1337"));

    ASSERT_EQ(open(L"Old", L"1357"), L"");
    EXPECT_NE(read(folder + QStringLiteral("/files/Notes/header.bin")), looksLikeACopy) << "left plain";
    const std::wstring events = restoreInto(path("restored"));
    EXPECT_EQ(events.find(L"<error"), std::wstring::npos) << QString::fromStdWString(events).toStdString();
    EXPECT_EQ(read(path("restored/Notes/header.bin")), looksLikeACopy);
    EXPECT_EQ(read(path("restored/Letters/to the bank.txt")), "0042-1337");
}

// An upgrade an earlier engine began and could not finish: some copies
// encrypted under the profile's key, some still plain, one of those looking
// like a copy. The next right PIN finishes it, and every file comes back.
TEST_F(SyncDriveCopies, UpgradeCutShortIsFinishedWithoutTakingAPersonsFileForACopy)
{
    synchronise();
    const QByteArray looksLikeACopy = QByteArray("VLSY\x01\x00\x00\x00", 8) + QByteArray(60, 'n') + "my notes";
    ASSERT_TRUE(write(copy(QStringLiteral("Notes/header.bin")), looksLikeACopy));
    ASSERT_TRUE(write(copy(QStringLiteral("Notes/plain.txt")), "still plain"));
    QByteArray ini = read(profileIni());
    ASSERT_TRUE(write(profileIni(), ini + "plainCopies=true\n"));

    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    const std::wstring events = restoreInto(path("restored"));
    EXPECT_EQ(events.find(L"<error"), std::wstring::npos) << QString::fromStdWString(events).toStdString();
    EXPECT_EQ(read(path("restored/Notes/header.bin")), looksLikeACopy);
    EXPECT_EQ(read(path("restored/Notes/plain.txt")), "still plain");
    expectRestored(path("restored"));
}

// A file the engine cannot take is that file's failure alone, said as what
// it is: the program reads the codes 5 and 28 as a full drive and stops the
// run, so a file in the way on the drive never carries them, and the run
// goes on with the others.
TEST_F(SyncDriveCopies, FileThatCannotBeCopiedFailsAloneAndNeverAsAFullDrive)
{
    // A folder where a file's copy belongs, and a file where a folder of copies does.
    ASSERT_TRUE(QDir().mkpath(copy(QStringLiteral("Pictures/holiday.raw"))));
    ASSERT_TRUE(write(copy(QStringLiteral("Letters")), "a file in the folder's place"));

    const std::wstring run = synchronise();
    // The start of the row that names `file`.
    const auto row = [&run, this](const char* file) {
        const std::size_t at = run.find(L"<id>" + home(QString::fromUtf8(file)).toStdWString() + L"</id>");
        const std::size_t log = at == std::wstring::npos ? at : run.rfind(L"<log>", at);
        return log == std::wstring::npos ? std::wstring() : run.substr(log, 100);
    };
    struct Case {
        const char* file;
        int code;
        const wchar_t* cause;
    };
    const Case cases[] = {
        { "Pictures/holiday.raw", EISDIR, L"FOLDER_IN_THE_WAY" },
        { "Letters/to the bank.txt", ENOTDIR, L"FILE_IN_THE_WAY" },
        { "Letters/a &amp; b.txt", ENOTDIR, L"FILE_IN_THE_WAY" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Read as failed: an error row, with the code and the cause of what happened.
        const std::wstring failed = L"<log><error code=\"" + std::to_wstring(c.code) + L"\" cause=\"" + c.cause
            + L"\"/><action code=\"264\">";
        EXPECT_EQ(row(c.file).substr(0, failed.size()), failed) << QString::fromStdWString(run).toStdString();
    }
    EXPECT_EQ(run.find(L"<error code=\"5\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();
    EXPECT_EQ(run.find(L"<error code=\"28\""), std::wstring::npos) << QString::fromStdWString(run).toStdString();

    // The rest were taken, and come back.
    const std::wstring copied = L"<log><action code=\"1\">";
    EXPECT_EQ(row("empty.txt").substr(0, copied.size()), copied);
    restoreInto(path("restored"));
    EXPECT_TRUE(QFileInfo::exists(path("restored/empty.txt")));
}

// Rounds the profile on the drive names for its PIN check or its sealed key:
// a damaged profile is said at once, never a PIN check that does not answer.
TEST_F(SyncDriveCopies, PinRoundsOutsideTheirBoundsAreADamagedProfile)
{
    const QByteArray good = read(profileIni());
    ASSERT_TRUE(good.contains("\niterations=200000\n") && good.contains("\nkeyIterations=200000\n")) << good.toStdString();
    struct Case {
        const char* name;
        QByteArray from;
        QByteArray to;
    };
    // Those that would take for ever come last.
    const Case cases[] = {
        { "no rounds", "\niterations=200000\n", "\niterations=0\n" },
        { "too few to guard anything", "\niterations=200000\n", "\niterations=999\n" },
        { "not a number", "\nkeyIterations=200000\n", "\nkeyIterations=many\n" },
        { "negative", "\nkeyIterations=200000\n", "\nkeyIterations=-1\n" },
        { "2^31-1 for the check", "\niterations=200000\n", "\niterations=2147483647\n" },
        { "2^31-1 for the key", "\nkeyIterations=200000\n", "\nkeyIterations=2147483647\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(profileIni(), QByteArray(good).replace(c.from, c.to)));
        const std::wstring answer = open(L"Travel", L"4711");
        EXPECT_NE(answer.find(L"code=\"5\""), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
        EXPECT_NE(answer.find(L"damaged"), std::wstring::npos) << QString::fromStdWString(answer).toStdString();
    }
    ASSERT_TRUE(write(profileIni(), good));
    EXPECT_EQ(open(L"Travel", L"4711"), L"");
}

// Links on the drive where the engine keeps a copy, a copy's folder or a
// file of its own: each is replaced or refused, never written through.
TEST_F(SyncDriveCopies, LinksOnTheDriveAreNeverWrittenThrough)
{
    synchronise();
    ASSERT_TRUE(write(path("outside/letter.txt"), "untouched"));
    ASSERT_TRUE(write(path("outside/owner.json"), "untouched"));
    ASSERT_TRUE(QDir().mkpath(path("outside/pictures")));
    const QString letter = copy(QStringLiteral("Letters/to the bank.txt"));
    const QString pictures = copy(QStringLiteral("Pictures"));
    const QString owner = path("drive/VelmoraData/lostandfound.json");
    ASSERT_TRUE(QFile::remove(letter));
    ASSERT_TRUE(QFile::link(path("outside/letter.txt"), letter));
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    ASSERT_TRUE(QFile::link(path("outside/pictures"), pictures));
    ASSERT_TRUE(QFile::link(path("outside/owner.json"), owner));

    const std::wstring run = synchronise();
    vlSync_SetLostAnFoundInfo(L"Ada", L"", L"", L"", L"", L"", L"", L"", L"", L"", -1);
    EXPECT_EQ(status(), L"");

    EXPECT_EQ(read(path("outside/letter.txt")), "untouched");
    EXPECT_EQ(read(path("outside/owner.json")), "untouched");
    EXPECT_TRUE(QDir(path("outside/pictures")).isEmpty());
    EXPECT_FALSE(QFileInfo(letter).isSymLink()) << "the copy is written in the link's place";
    // The file whose folder on the drive is a link is named as not taken.
    const std::wstring item = L"<id>" + home(QStringLiteral("Pictures/holiday.raw")).toStdWString() + L"</id>";
    const std::size_t at = run.find(item);
    ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(run).toStdString();
    const std::wstring failed = L"<log><error";
    EXPECT_EQ(run.compare(run.rfind(L"<log>", at), failed.size(), failed), 0);

    // The profile's own settings behind a link are a damaged profile, not a file to write.
    ASSERT_TRUE(write(path("outside/profile.ini"), read(profileIni())));
    ASSERT_TRUE(QFile::remove(profileIni()));
    ASSERT_TRUE(QFile::link(path("outside/profile.ini"), profileIni()));
    const QByteArray before = read(path("outside/profile.ini"));
    vlSync_File_SetFileTypeToSync(0x40, true, -1);
    vlSync_Option_Save(-1);
    EXPECT_NE(status().find(L"damaged"), std::wstring::npos) << QString::fromStdWString(status()).toStdString();
    EXPECT_EQ(read(path("outside/profile.ini")), before);
}

// What the folder swap below does, on the engine's own thread, the moment the
// pass has checked the copies folder "Pictures" and before it writes there.
struct FolderSwap {
    QString folder; // the copies folder on the drive
    QString aside; // where it goes, or empty to remove it
    QString outside;
    std::atomic<bool> done{ false };
};
FolderSwap* g_swap = nullptr;

void swapFolderForLink(const char* step, const char* detail)
{
    if (!g_swap || std::strcmp(step, "reached") != 0 || std::strcmp(detail, "Pictures") != 0 || g_swap->done)
        return;
    const bool moved = g_swap->aside.isEmpty() ? QDir(g_swap->folder).removeRecursively()
                                               : QDir().rename(g_swap->folder, g_swap->aside);
    g_swap->done = moved && QFile::link(g_swap->outside, g_swap->folder);
}

// A copies folder replaced by a link to a folder off the drive between the
// engine's check of it and its write there: nothing goes through the link,
// nor into the folder moved aside, and the file is named as failed with what
// is in the way.
TEST_F(SyncDriveCopies, FolderSwappedForALinkAfterItsCheckTakesNoCopy)
{
    struct Case {
        const char* name;
        const char* aside;
    };
    const Case cases[] = { { "folder removed", "" }, { "folder moved aside on the drive", "drive/Pictures-aside" } };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString outside = path("outside-%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir(profileFolder(QStringLiteral("Travel")) + QStringLiteral("/files")).removeRecursively());
        FolderSwap swap;
        swap.folder = copy(QStringLiteral("Pictures"));
        swap.aside = *c.aside ? path(c.aside) : QString();
        swap.outside = outside;
        g_swap = &swap;
        vlSyncControl_SetStepHook(swapFolderForLink);
        const auto unhook = qScopeGuard([] {
            vlSyncControl_SetStepHook(nullptr);
            g_swap = nullptr;
        });
        const std::wstring run = synchronise();
        ASSERT_TRUE(swap.done) << "the engine never held the folder";

        EXPECT_TRUE(QDir(outside).isEmpty()) << "a copy was written through the link";
        if (!swap.aside.isEmpty()) {
            EXPECT_TRUE(QDir(swap.aside).isEmpty()) << "a copy went into the folder moved away";
            ASSERT_TRUE(QDir(swap.aside).removeRecursively());
        }
        const std::wstring item = L"<id>" + home(QStringLiteral("Pictures/holiday.raw")).toStdWString() + L"</id>";
        const std::size_t at = run.find(item);
        ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(run).toStdString();
        const std::wstring failed = L"<log><error code=\"" + std::to_wstring(ELOOP) + L"\" cause=\"FILE_IN_THE_WAY\"/>";
        EXPECT_EQ(run.compare(run.rfind(L"<log>", at), failed.size(), failed), 0)
            << QString::fromStdWString(run).toStdString();
        // The others were taken.
        const std::wstring letter = L"<id>" + home(QStringLiteral("Letters/to the bank.txt")).toStdWString() + L"</id>";
        const std::wstring copied = L"<log><action code=\"1\">";
        EXPECT_EQ(run.compare(run.rfind(L"<log>", run.find(letter)), copied.size(), copied), 0);
    }
}

// A restore reaches each folder it writes in from its own folder down, never
// through a link: a folder of the person's replaced by a link to a folder
// elsewhere, or to a place not there yet, takes nothing and makes nothing
// there, the link stays as it is, its file is named as not restored with what
// is in the way, and the others are restored.
TEST_F(SyncDriveCopies, RestoreWritesNothingThroughALinkInThePersonsTree)
{
    synchronise();
    struct Case {
        const char* name;
        const char* linkTo;
        bool there;
    };
    const Case cases[] = { { "a folder elsewhere", "outside-1", true },
        { "a place not there yet", "outside-2/not-yet", false } };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path("restored-%1").arg(++round);
        const QString outside = path(c.linkTo);
        ASSERT_TRUE(QDir().mkpath(target));
        if (c.there) {
            ASSERT_TRUE(QDir().mkpath(outside));
        }
        const QString link = QDir(target).filePath(QStringLiteral("Pictures"));
        ASSERT_TRUE(QFile::link(outside, link));

        const std::wstring events = restoreInto(target);

        EXPECT_EQ(QFileInfo::exists(outside), c.there);
        if (c.there) {
            EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                << "a file was restored through the link";
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), outside);
        const std::wstring item
            = L"<id>" + QDir(target).filePath(QStringLiteral("Pictures/holiday.raw")).toStdWString() + L"</id>";
        const std::size_t at = events.find(item);
        ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(events).toStdString();
        const std::wstring failed = L"<log><error code=\"" + std::to_wstring(ELOOP) + L"\" cause=\"FILE_IN_THE_WAY\"/>";
        EXPECT_EQ(events.compare(events.rfind(L"<log>", at), failed.size(), failed), 0)
            << QString::fromStdWString(events).toStdString();
        for (const auto& [name, bytes] : files) {
            if (!name.startsWith(QStringLiteral("Pictures/"))) {
                EXPECT_EQ(read(QDir(target).filePath(name)), bytes) << name.toStdString();
            }
        }
    }
}

// The upgrade's list of copies lies on the drive: names in it that leave the
// copies folder, absolute names, and a link at a folder below the copies each
// point at the person's own files, and none of those is touched. A copy the
// list names again is encrypted once.
TEST_F(SyncDriveCopies, UpgradeListNamingFilesOutsideTheCopiesLeavesThemAlone)
{
    synchronise();
    const QByteArray own = "the person's own letter";
    ASSERT_TRUE(write(path("victim.txt"), own));
    ASSERT_TRUE(write(path("outside/linked.txt"), own));
    ASSERT_TRUE(QFile::link(path("outside"), copy(QStringLiteral("Linked"))));
    ASSERT_TRUE(write(copy(QStringLiteral("Notes/plain.txt")), "still plain"));
    const QByteArray absolute = QFile::encodeName(path("victim.txt"));
    const QByteArray entries[] = {
        "Notes/plain.txt",
        "Letters/to the bank.txt", // already encrypted by the run, named once more
        "../../../../../victim.txt",
        "Letters/../../../../../../victim.txt",
        absolute,
        "/" + absolute,
        "Linked/linked.txt",
        "./Notes/plain.txt",
        "Notes//plain.txt",
        "Notes/plain.txt",
    };
    QByteArray list;
    for (const QByteArray& entry : entries)
        list += entry + '\0';
    const QString folder = profileFolder(QStringLiteral("Travel"));
    ASSERT_TRUE(write(folder + QStringLiteral("/upgrade-copies"), list));
    ASSERT_TRUE(write(folder + QStringLiteral("/upgrade-done"), "0"));
    ASSERT_TRUE(write(profileIni(), read(profileIni()) + "plainCopies=true\n"));

    ASSERT_EQ(open(L"Travel", L"4711"), L"");
    EXPECT_EQ(read(path("victim.txt")), own);
    EXPECT_EQ(read(path("outside/linked.txt")), own);
    EXPECT_TRUE(QFileInfo(copy(QStringLiteral("Linked"))).isSymLink());
    const std::wstring events = restoreInto(path("restored"));
    EXPECT_EQ(events.find(L"<error"), std::wstring::npos) << QString::fromStdWString(events).toStdString();
    EXPECT_EQ(read(path("restored/Notes/plain.txt")), "still plain");
    expectRestored(path("restored"));
}

// The journal an earlier engine kept of its upgrade lies on the drive, and
// whatever it says (a copy left out, a count of copies done that runs ahead
// of the work, nothing listed), every plain copy is encrypted before the
// upgrade ends, and every file comes back.
TEST_F(SyncDriveCopies, UpgradeLeavesEveryCopyRestorableWhateverItsJournalSays)
{
    synchronise();
    const QString folder = profileFolder(QStringLiteral("Travel"));
    const QByteArray upgrading = read(profileIni()) + "plainCopies=true\n";
    const std::map<QString, QByteArray> plain = {
        { QStringLiteral("Notes/listed.txt"), "listed, still plain" },
        { QStringLiteral("Notes/unlisted.txt"), "found, never listed" },
        { QStringLiteral("Zebra/last.txt"), "the last copy" },
    };
    struct Case {
        const char* name;
        QByteArray list;
        QByteArray done;
    };
    const Case cases[] = {
        { "a copy found but not listed", QByteArrayLiteral("Notes/listed.txt\0Zebra/last.txt\0"), "0" },
        { "a count of copies done that runs ahead",
            QByteArrayLiteral("Notes/listed.txt\0Notes/unlisted.txt\0Zebra/last.txt\0"), "3" },
        { "a count past the list", QByteArrayLiteral("Notes/listed.txt\0"), "99" },
        { "nothing listed", QByteArray(), "0" },
        { "a count that is no number", QByteArrayLiteral("Zebra/last.txt\0"), "lots" },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : plain)
            ASSERT_TRUE(write(copy(name), bytes));
        ASSERT_TRUE(write(folder + QStringLiteral("/upgrade-copies"), c.list));
        ASSERT_TRUE(write(folder + QStringLiteral("/upgrade-done"), c.done));
        ASSERT_TRUE(write(profileIni(), upgrading));

        ASSERT_EQ(open(L"Travel", L"4711"), L"");
        EXPECT_FALSE(read(profileIni()).contains("plainCopies")) << "the upgrade did not end";
        const QString restored = path("restored-%1").arg(++round);
        const std::wstring events = restoreInto(restored);
        EXPECT_EQ(events.find(L"<error"), std::wstring::npos) << QString::fromStdWString(events).toStdString();
        for (const auto& [name, bytes] : plain) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_NE(read(copy(name)), bytes) << "left plain";
            EXPECT_EQ(read(QDir(restored).filePath(name)), bytes);
        }
        expectRestored(restored);
    }
}

// A link on the way to a profile's folder leads to the person's folders: the
// profile is not there, and deleting it removes nothing the link leads to.
TEST_F(SyncDriveCopies, ProfileReachedThroughALinkIsNeitherOpenedNorDeleted)
{
    synchronise();
    const QString profiles = path("drive/VelmoraData/profiles");
    ASSERT_TRUE(QDir().rename(profiles, path("outside")));
    ASSERT_TRUE(QFile::link(path("outside"), profiles));
    const QByteArray settings = read(path("outside/Travel/profile.ini"));
    ASSERT_FALSE(settings.isEmpty());

    EXPECT_NE(open(L"Travel", L"4711"), L"");
    vlSync_File_SetFileTypeToSync(0x40, true, -1);
    vlSync_Option_Save(-1);
    EXPECT_NE(deleteProfile(L"Travel"), L"");
    EXPECT_EQ(read(path("outside/Travel/profile.ini")), settings);
    EXPECT_TRUE(QFileInfo::exists(path("outside/Travel/files/Letters/to the bank.txt")));
}

} // namespace
