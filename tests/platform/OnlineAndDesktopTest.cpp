// The stand-in engine's simulated online account, online runs and desktop
// profiles, driven through its C and control interfaces.

#include "PointHold.h"
#include "StandInEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

// Gives each test a fresh engine with two temporary folders, one for the person's files and one
// standing for the backup drive, and opens the profile Home with a password. A test writes files,
// selects them with useRules, signs in with login, and runs onlineRun or a sync. It then checks
// the XML events it polls, picking out fields with element and attribute. The tests count on a
// poll giving just what was said since the poll before, so an event left unread by one step would
// show up in the next step's counts.
class OnlineAndDesktopTest : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid());
        ASSERT_TRUE(m_drive.isValid());
        // The folders are set before the profile is created, since its own folder is expected on
        // this drive, at the path backup() builds.
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
        vlBackupControl_SetOnlineSupported(1);
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"pw");
        // The events said while the profile was created and opened are dropped here, so that a
        // test's exact event counts start from nothing.
        backupEvents();
    }

    QString source() const { return m_source.path(); }
    QString drive() const { return m_drive.path(); }
    // The open profile's own folder on the drive.
    QString backup() const { return drive() + QStringLiteral("/profiles/Home"); }

    // Makes a file of the given size under the source folder, with its parent folders. It hides
    // the base class's write, which takes a full path and the content; a test that needs that one
    // calls it as StandInEngineTest::write. The ASSERT leaves only this helper when the file can't
    // be opened, so the test itself goes on with the failure recorded.
    void write(const QString& relative, qint64 size)
    {
        const QString path = source() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(int(size), 'x'));
    }

    // Replaces the open profile's text with one that has a single rule, so just the docs folder
    // under the source is selected; a test file written elsewhere would not be. The tests pass
    // ONLINE to have an online run take the rule and LOCAL for a plain sync.
    void useRules(const QString& location)
    {
        const QString xml = "<profile><profileinfo><login name=\"Home\"/></profileinfo><options><syncRules>"
                            "<syncRule type=\"FILE\" location=\""
            + location + "\"><targets><target>" + source() + "/docs</target></targets><filters/></syncRule>"
            + "</syncRules></options></profile>";
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
    }

    // Gives the raw text of the first element with this name, found only if its opening tag has no
    // attributes. For status in <status>SUCCESS</status>, the text starts 6 + 2 = 8 characters
    // after the tag's start and is 15 - 0 - 8 = 7 long. An element that is absent gives an empty
    // string, just as an empty one does, so a check for a value other than "0" also passes when
    // the element is missing.
    static std::wstring element(const std::wstring& event, const std::wstring& name)
    {
        const auto start = event.find(L"<" + name + L">");
        if (start == std::wstring::npos)
            return {};
        const auto end = event.find(L"</" + name + L">", start);
        return event.substr(start + name.size() + 2, end - start - name.size() - 2);
    }

    // Gives the raw value of the first attribute with this name anywhere in the event. The blank
    // in front keeps a name from matching the tail of a longer one. For login, the value starts 5
    // + 3 = 8 characters on, past the blank, the name, the equals sign and the quote. An absent
    // attribute and an empty one both give an empty string.
    static std::wstring attribute(const std::wstring& event, const std::wstring& name)
    {
        const auto start = event.find(L" " + name + L"=\"");
        if (start == std::wstring::npos)
            return {};
        const auto from = start + name.size() + 3;
        return event.substr(from, event.find(L'"', from) - from);
    }

    // Signs in and returns the end event, which carries the outcome. It expects a begin and an end
    // but not a success, so tests also use it for a wrong password or an expired account.
    std::wstring login(const wchar_t* email, const wchar_t* password)
    {
        const auto events = signInOnline(email, password);
        EXPECT_EQ(events.size(), 2u);
        return events.back();
    }

    // Runs an online backup to its end and returns what it said. The start's answer is not
    // checked, because some tests ask for a run that is refused and read the reason from the
    // events. The poll comes after the wait, so the list holds the whole run.
    std::vector<std::wstring> onlineRun()
    {
        vlBackup_StartSync(L"online");
        EXPECT_EQ(vlBackupControl_WaitForWork(120000), 1);
        return backupEvents();
    }

private:
    // QTemporaryDir deletes its folder when the fixture object goes, which is after TearDown, so
    // the engine's folders outlast the work the base class ends there.
    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

TEST_F(OnlineAndDesktopTest, CreateAccount_SuccessExistingAndRefused)
{
    struct Case {
        const char* name;
        const wchar_t* email;
        const wchar_t* password;
        std::wstring status;
        std::wstring code;
    };
    // The rows run in order on one engine: the second is refused with code 6 only because the
    // first has created that address. The last uses another address, so its missing password is
    // what refuses it and not an account already there.
    const Case cases[] = {
        { "new account", L"me@example.org", L"s3cret", L"SUCCESS", L"" },
        { "existing account", L"me@example.org", L"other", L"FAILED", L"6" },
        { "not an address", L"nobody", L"s3cret", L"FAILED", L"2" },
        { "no password", L"you@example.org", L"", L"FAILED", L"2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = createOnlineAccount(c.email, c.password);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(typeOf(events[0]), L"create_online_account_begin_event");
        EXPECT_EQ(typeOf(events[1]), L"create_online_account_end_event");
        // A success has no error code, which element gives as an empty string, so one comparison
        // of the code serves both outcomes.
        EXPECT_EQ(element(events[1], L"status"), c.status);
        EXPECT_EQ(element(events[1], L"errorCode"), c.code);
    }
    // No clear password in the engine's data folder.
    QDirIterator it(QString::fromStdWString(dataFolder()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret")) << it.filePath().toStdString();
    }
}

TEST_F(OnlineAndDesktopTest, Login_GivesTheAccountAndItsSpaceWithoutThePassword)
{
    createOnlineAccount(L"me@example.org", L"s3cret");
    // The arguments are the address, the space in bytes and whether the account is expired. The
    // answer is 1 when the account exists; the end of this test checks that an unknown one gives
    // 0.
    ASSERT_EQ(vlBackupControl_SetOnlineAccount(L"me@example.org", 5000, 0), 1);

    EXPECT_EQ(element(login(L"me@example.org", L"wrong"), L"status"), L"FAILED");
    const std::wstring end = login(L"me@example.org", L"s3cret");
    EXPECT_EQ(typeOf(end), L"online_set_credential_end_event");
    EXPECT_EQ(element(end, L"status"), L"SUCCESS");
    EXPECT_EQ(attribute(end, L"login"), L"me@example.org");
    EXPECT_EQ(attribute(end, L"usedOnlineSpace"), L"0");
    EXPECT_EQ(attribute(end, L"totalOnlineSpace"), L"5000");
    // The password attribute of the end event carries a token from the service. It must be there,
    // while the typed password must not appear anywhere in the event, which the next check
    // searches as a whole.
    EXPECT_FALSE(attribute(end, L"password").empty());
    EXPECT_EQ(end.find(L"s3cret"), std::wstring::npos);
    EXPECT_NE(end.find(L"location=\"ONLINE\""), std::wstring::npos);

    ASSERT_EQ(vlBackupControl_SetOnlineAccount(L"me@example.org", 5000, 1), 1);
    // The password is right here, so the status shows that an expired account is told apart from a
    // failed sign-in.
    EXPECT_EQ(element(login(L"me@example.org", L"s3cret"), L"status"), L"ACCOUNT_EXPIRED");
    EXPECT_EQ(vlBackupControl_SetOnlineAccount(L"none@example.org", 1, 0), 0);
}

TEST_F(OnlineAndDesktopTest, Capabilities_FollowTheOnlineSetting)
{
    EXPECT_STREQ(vlBackup_EngineCapabilities(), L"<capabilities><supportOnline>1</supportOnline></capabilities>");
    vlBackupControl_SetOnlineSupported(0);
    EXPECT_STREQ(vlBackup_EngineCapabilities(), L"<capabilities><supportOnline>0</supportOnline></capabilities>");
    // With the online setting off, a creation that succeeds elsewhere with the same arguments is
    // refused, so the setting governs the account calls as well as the reported capability.
    EXPECT_EQ(element(createOnlineAccount(L"me@example.org", L"s3cret").back(), L"status"), L"FAILED");
}

TEST_F(OnlineAndDesktopTest, OnlineRun_CopiesTheOnlineSelectionOrStopsWithItsErrorCode)
{
    write(QStringLiteral("docs/a.txt"), 300);
    write(QStringLiteral("docs/b.txt"), 300);
    useRules(QStringLiteral("ONLINE"));
    createOnlineAccount(L"me@example.org", L"s3cret");

    auto events = onlineRun();
    // Nobody has signed in yet, so the start gives a single error event and neither a begin nor an
    // end.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(element(events[0], L"code"), L"1");
    vlBackup_ClearLastError();

    login(L"me@example.org", L"s3cret");
    events = onlineRun();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(typeOf(events[0]), L"online_backup_begin");
    EXPECT_EQ(typeOf(events[1]), L"online_backup_info");
    // Both files went, 300 + 300 = 600 bytes, so nothing is left to transfer, and the account's
    // used space in the end event grows from 0 to the same 600.
    EXPECT_EQ(element(events[2], L"bytesCompleted"), L"600");
    EXPECT_EQ(element(events[2], L"bytesToTransfer"), L"0");
    EXPECT_EQ(element(events[3], L"usedOnlineSpace"), L"600");
    EXPECT_EQ(typeOf(events[3]), L"online_backup_end");
    EXPECT_EQ(element(events[3], L"status"), L"0");

    struct Case {
        const char* name;
        long long quota;
        int expired;
        std::wstring code;
    };
    // Each row sets both the space and the expired flag, so the second takes back the first one's
    // expiry and fails for space alone. The account already holds 600 bytes, and the new c.txt
    // needs 300 more: 900 does not fit in 700. Without a new file to send, the full account would
    // have nothing to refuse.
    const Case cases[] = { { "expired", -1, 1, L"8" }, { "full", 700, 0, L"9" } };
    write(QStringLiteral("docs/c.txt"), 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_SetOnlineAccount(L"me@example.org", c.quota, c.expired);
        events = onlineRun();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.back()), L"online_backup_error");
        EXPECT_EQ(element(events.back(), L"code"), c.code);
    }
}

// An online run stopped at once, before or after its thread has taken it,
// says its begin before its end: the window that showed it started has a
// beginning to end.
TEST_F(OnlineAndDesktopTest, OnlineRun_StoppedAtOnceSaysItsBeginBeforeItsEnd)
{
    write(QStringLiteral("docs/a.txt"), 300);
    useRules(QStringLiteral("ONLINE"));
    createOnlineAccount(L"me@example.org", L"s3cret");
    login(L"me@example.org", L"s3cret");
    // Whether the stop comes before or after the run's thread has taken the work depends on
    // scheduling, so the start and stop are repeated many times to meet both orders.
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(std::wstring(vlBackup_StartSync(L"online")), L"<result><status>SUCCESS</status></result>");
        vlBackup_StopSync(L"online");
        // The work is waited for before the events are polled; otherwise a late end could land in
        // the next round's list and break its check of the first event.
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
        const auto events = backupEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.front()), L"online_backup_begin");
        // A begin at the front does not rule out a second one later, as could come if both the
        // stop and the run's thread said it, so the begins are counted too.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                      [](const std::wstring& e) { return typeOf(e) == L"online_backup_begin"; }),
            1);
        EXPECT_EQ(typeOf(events.back()), L"online_backup_end");
        // One failing round is enough to tell; the rest would repeat the same message.
        if (HasFailure())
            break;
    }
}

// The sign-in outlives the engine, as an online service's does: the token the
// service handed out is kept with the profile on this computer, never the
// password, and sealed when the profile has a password; it ends when the
// person signs out or the service refuses it.
TEST_F(OnlineAndDesktopTest, SignIn_StaysAcrossRestartsUntilSignedOutOrRefused)
{
    struct Case {
        const char* name;
        const wchar_t* profile;
        const wchar_t* password;
    };
    const Case cases[] = { { "profile with a password", L"Home", L"pw" }, { "profile without", L"Open", L"" } };
    ASSERT_STREQ(vlBackup_CreateProfile(L"Open", L"", L""), L"SUCCESS");
    write(QStringLiteral("docs/a.txt"), 300);
    createOnlineAccount(L"me@example.org", L"s3cret");
    // Stands for the engine being closed and started again: the state in memory is reset and the
    // same data folder given back, so whatever is still known was kept on disk. The tree folders
    // and the online setting are given again as in SetUp, before the profile opens. It returns the
    // profile_loaded event, whose password attribute holds the kept token. A profile that did not
    // open is told with ADD_FAILURE, as an ASSERT can't be used in a function that returns a
    // value.
    const auto restart = [&](const Case& c) {
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        vlBackupControl_SetOnlineSupported(1);
        vlBackup_SetCurrentProfile(c.profile, c.password);
        const auto events = backupEvents();
        for (const auto& event : events)
            if (typeOf(event) == L"profile_loaded")
                return event;
        ADD_FAILURE() << "the profile did not open";
        return std::wstring();
    };
    // Builds the profile text a window would save after a sign-in, with the token in place of a
    // password. Saved with an empty token, the same text signs the profile out.
    const auto signedIn = [&](const std::wstring& token) {
        return L"<profile><profileinfo><login name=\"Home\"/><online login=\"me@example.org\" password=\"" + token
            + L"\"/></profileinfo><options><syncRules><syncRule type=\"FILE\" location=\"ONLINE\"><targets><target>"
            + wide(source()) + L"/docs</target></targets><filters/></syncRule></syncRules></options></profile>";
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c);
        const std::wstring token = attribute(login(L"me@example.org", L"s3cret"), L"password");
        // The checks below search files for this token. An empty one would be found in each file
        // and make them meaningless, so the test ends here without one.
        ASSERT_FALSE(token.empty());
        vlBackup_UpdateCurrentProfile(signedIn(token).c_str());

        // Neither the password nor, when there is a key to seal it under, the token.
        QDirIterator files(QString::fromStdWString(dataFolder()), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            EXPECT_FALSE(content.contains("s3cret")) << files.filePath().toStdString();
            // A profile with a password has a key to seal the token under, so the token must not
            // be readable in the files. Without one it may stand in the clear, but then the folder
            // that holds the file must not be readable by the group or by others.
            if (*c.password) {
                EXPECT_FALSE(content.contains(QString::fromStdWString(token).toUtf8())) << files.filePath().toStdString();
            } else if (content.contains(QString::fromStdWString(token).toUtf8())) {
                EXPECT_EQ(QFileInfo(files.fileInfo().path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
            }
        }

        // After a restart the profile is still signed in and its online run sends.
        EXPECT_EQ(attribute(restart(c), L"password"), token);
        // The service is asked about the kept sign-in without a new login, so a success shows that
        // the token read back after the restart is still one it takes.
        EXPECT_STREQ(vlBackup_OnlineSetInfo(), L"<result><status>SUCCESS</status></result>");
        auto events = onlineRun();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.back()), L"online_backup_end");
        EXPECT_EQ(element(events.back(), L"status"), L"0");

        // Signed out: the next start is not signed in.
        vlBackup_UpdateCurrentProfile(signedIn(L"").c_str());
        EXPECT_EQ(attribute(restart(c), L"password"), L"");
        vlBackup_ClearLastError();
    }

    // The service refuses the kept sign-in: the engine says so and starts no online run.
    const Case& home = cases[0];
    restart(home);
    // The loop above left this profile signed out, so it signs in and saves a new token before the
    // service ends it.
    vlBackup_UpdateCurrentProfile(signedIn(attribute(login(L"me@example.org", L"s3cret"), L"password")).c_str());
    ASSERT_EQ(vlBackupControl_EndOnlineSignIns(L"me@example.org"), 1);
    // The token is still on disk and still loaded after the restart, since the refusal happened at
    // the service. The engine learns of it only when it asks, in the next call.
    EXPECT_FALSE(attribute(restart(home), L"password").empty());
    EXPECT_NE(std::wstring(vlBackup_OnlineSetInfo()).find(L"FAILED"), std::wstring::npos);
    auto events = backupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(typeOf(events[0]), L"online_backup_error");
    vlBackup_ClearLastError();
    events = onlineRun();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(typeOf(events.back()), L"online_backup_error");
    EXPECT_EQ(vlBackupControl_EndOnlineSignIns(L"none@example.org"), 0);
}

// The online start reads nothing of the disk on the caller's thread: with the
// run's read of the account held, the call answers at once; the account and
// the sign-in are read by the run at its turn, and a sign-in the service no
// longer takes is said after the run's begin, as its end.
TEST_F(OnlineAndDesktopTest, OnlineStartAnswersWhileTheAccountIsReadAndTheRunSaysWhatItFound)
{
    write(QStringLiteral("docs/a.txt"), 300);
    useRules(QStringLiteral("ONLINE"));
    createOnlineAccount(L"me@example.org", L"s3cret");
    const struct {
        const char* name;
        bool signInEnded;
    } cases[] = { { "signed in", false }, { "sign-in ended by the service", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row signs in anew, and the second then has the service end that very sign-in. The
        // engine still holds a token when the start is asked, so the refusal can come only from
        // the run's own read.
        login(L"me@example.org", L"s3cret");
        if (c.signInEnded)
            ASSERT_EQ(vlBackupControl_EndOnlineSignIns(L"me@example.org"), 1);
        std::vector<std::wstring> events;
        {
            // Holds the thread that reaches the read of the account. The block ends before
            // WaitForWork, because the run can't finish while it is held.
            vl::test::PointHold hold("account-read");
            const auto asked = std::chrono::steady_clock::now();
            EXPECT_EQ(std::wstring(vlBackup_StartSync(L"online")), L"<result><status>SUCCESS</status></result>");
            const auto answered = std::chrono::steady_clock::now() - asked;
            // The time limit alone could pass on a quick read, so the hold is also asked whether
            // the point was reached on the calling thread. The wait after it proves that the run
            // does get to the read.
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count(), 500);
            EXPECT_FALSE(hold.reachedOnCaller()) << "the call read the account";
            ASSERT_TRUE(hold.waitReached(30000)) << "the run never read the account";
        }
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
        events = backupEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(typeOf(events.front()), L"online_backup_begin");
        if (c.signInEnded) {
            EXPECT_EQ(typeOf(events.back()), L"online_backup_error");
            EXPECT_EQ(element(events.back(), L"code"), L"3");
            // The sign-in is gone: the next start is refused in the call.
            EXPECT_NE(std::wstring(vlBackup_StartSync(L"online")).find(L"65751"), std::wstring::npos);
            // The refused start's own events are taken away here, so they don't mix with what a
            // later step polls.
            backupEvents();
        } else {
            EXPECT_EQ(typeOf(events.back()), L"online_backup_end");
            EXPECT_EQ(element(events.back(), L"status"), L"0");
        }
        vlBackup_ClearLastError();
    }
}

// A sign-in or an account creation answers at once: the account is read and
// the password hashed by the engine's own work, which says the begin and the
// end with the outcome once the read goes on.
TEST_F(OnlineAndDesktopTest, AccountCallsAnswerWhileTheAccountIsReadAndSayTheirOutcome)
{
    // This account has to exist before the table runs: both sign-in rows and the refused creation
    // depend on it.
    createOnlineAccount(L"me@example.org", L"s3cret");
    const std::wstring credential = L"online_set_credential";
    const std::wstring creation = L"create_online_account";
    struct Case {
        const char* name;
        std::function<const wchar_t*()> call;
        // The stem of the event names: online_set_credential gives
        // online_set_credential_begin_event and online_set_credential_end_event, so one loop can
        // check both kinds of call.
        std::wstring kind;
        std::wstring status;
        std::wstring code;
    };
    const Case cases[] = {
        { "right password", [] { return vlBackup_OnlineSetCredential(L"me@example.org", L"s3cret"); }, credential,
            L"SUCCESS", L"" },
        { "wrong password", [] { return vlBackup_OnlineSetCredential(L"me@example.org", L"wrong"); }, credential,
            L"FAILED", L"3" },
        { "new account", [] { return vlBackup_OnlineCreateAccount(L"you@example.org", L"s3cret", L"0", L"en_US"); },
            creation, L"SUCCESS", L"" },
        { "existing account",
            [] { return vlBackup_OnlineCreateAccount(L"me@example.org", L"other", L"0", L"en_US"); }, creation,
            L"FAILED", L"6" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> events;
        {
            vl::test::PointHold hold("account-read");
            const auto asked = std::chrono::steady_clock::now();
            // The four calls get the same answer, the wrong password and the existing account
            // included: it says that the request was taken, and the outcome comes only with the
            // end event.
            EXPECT_EQ(std::wstring(c.call()), L"<result><status>SUCCESS</status></result>");
            const auto answered = std::chrono::steady_clock::now() - asked;
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count(), 500);
            ASSERT_FALSE(hold.reachedOnCaller()) << "the call read the account";
            ASSERT_TRUE(hold.waitReached(30000)) << "the account was never read";
            // Polled while the account is still held. The begin may or may not be here, but an end
            // would mean an outcome given without the account. Whatever is found is kept and
            // joined with the later events, so the count of two covers the whole request.
            events = backupEvents();
        }
        EXPECT_TRUE(std::none_of(events.begin(), events.end(),
            [&](const std::wstring& e) { return typeOf(e) == c.kind + L"_end_event"; }))
            << "an outcome was said before the account was read";
        for (auto& event : eventsUntil(c.kind + L"_end_event"))
            events.push_back(std::move(event));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(typeOf(events[0]), c.kind + L"_begin_event");
        EXPECT_EQ(element(events[1], L"status"), c.status);
        EXPECT_EQ(element(events[1], L"errorCode"), c.code);
    }
}

// Account requests asked one after another, while the first still reads,
// are each done in their turn with their own begin and end: none is given up
// for the next.
TEST_F(OnlineAndDesktopTest, AccountCallsAskedDuringAnotherEachTakeTheirTurn)
{
    {
        vl::test::PointHold hold("account-read");
        vlBackup_OnlineCreateAccount(L"me@example.org", L"s3cret", L"0", L"en_US");
        // The first request is known to be under way before the other two are asked, so they
        // really arrive during it and have to wait.
        ASSERT_TRUE(hold.waitReached(30000)) << "the account was never read";
        vlBackup_OnlineCreateAccount(L"you@example.org", L"s3cret", L"0", L"en_US");
        // This sign-in uses the account that the held request is still creating. It can succeed
        // only if the requests are done in the order they were asked.
        vlBackup_OnlineSetCredential(L"me@example.org", L"s3cret");
    }
    const auto events = eventsUntil(L"online_set_credential_end_event");
    const std::wstring expected[] = { L"create_online_account_begin_event", L"create_online_account_end_event",
        L"create_online_account_begin_event", L"create_online_account_end_event",
        L"online_set_credential_begin_event", L"online_set_credential_end_event" };
    // The count is asserted before the loop, which uses each event's place as an index into the
    // expected names; one event too many would read past their end.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(typeOf(events[i]), expected[i]);
        // Begins and ends take turns, so the odd places 1, 3 and 5 hold the outcomes.
        if (i % 2 == 1)
            EXPECT_EQ(element(events[i], L"status"), L"SUCCESS");
    }
}

// An online run that has said its end is over for the window: a start asked
// at once, while its thread still lets go, is taken and runs after it, with
// its own begin and end.
TEST_F(OnlineAndDesktopTest, OnlineStartAskedOnceTheEndIsSaidIsTakenAndRunsAfterIt)
{
    write(QStringLiteral("docs/a.txt"), 300);
    useRules(QStringLiteral("ONLINE"));
    createOnlineAccount(L"me@example.org", L"s3cret");
    login(L"me@example.org", L"s3cret");
    std::vector<std::wstring> first;
    {
        // Stops the first run just after it has said its end and before its thread is finished,
        // the short moment in which a new start might be mistaken for one asked during a run.
        vl::test::PointHold hold("online-ended");
        ASSERT_EQ(std::wstring(vlBackup_StartSync(L"online")), L"<result><status>SUCCESS</status></result>");
        ASSERT_TRUE(hold.waitReached(120000)) << "the run never ended";
        // Polled while the first run is still held, so its events are all taken before the second
        // start, and the later poll holds the second run's alone.
        first = backupEvents();
        ASSERT_FALSE(first.empty());
        ASSERT_EQ(typeOf(first.back()), L"online_backup_end");
        EXPECT_EQ(std::wstring(vlBackup_StartSync(L"online")), L"<result><status>SUCCESS</status></result>");
    }
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    const auto second = backupEvents();
    // Just a begin and an end: a.txt went with the first run, so no progress is told between them.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(typeOf(second.front()), L"online_backup_begin");
    EXPECT_EQ(typeOf(second.back()), L"online_backup_end");
    // Nothing new to send the second time.
    EXPECT_EQ(element(second.back(), L"filesToSend"), L"0");
}

// A file the online run cannot send is named in the online run's own news,
// with its cause, and the run goes on with the rest; its end tells a run that
// went through every file but did not send them all.
TEST_F(OnlineAndDesktopTest, OnlineRun_NamesAFileItCouldNotSendAndEndsIncomplete)
{
    // The two sizes differ so that the byte figures at the end show which file went and which did
    // not.
    write(QStringLiteral("docs/a.txt"), 300);
    write(QStringLiteral("docs/b.txt"), 200);
    useRules(QStringLiteral("ONLINE"));
    createOnlineAccount(L"me@example.org", L"s3cret");
    login(L"me@example.org", L"s3cret");
    // A folder stands where the online copy of b.txt goes, and what it holds
    // cannot be kept as older versions: a file stands where they go.
    const QString account = QString::fromStdWString(dataFolder()) + QStringLiteral("/online/")
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("me@example.org"), QByteArray(), "."));
    // The account's folder is named by its address in percent-encoding with the dot included, so
    // the @ becomes %40 and each dot %2E. The source path starts with a slash and is added whole
    // below files. The base class's write is named in full because the fixture's own takes a size.
    StandInEngineTest::write(
        account + QStringLiteral("/files") + source() + QStringLiteral("/docs/b.txt/inside/kept.txt"), "kept");
    StandInEngineTest::write(account + QStringLiteral("/versions"), "in the way");

    const auto events = onlineRun();
    ASSERT_FALSE(events.empty());
    std::vector<std::wstring> notSent;
    for (const auto& event : events) {
        // The failure must be told among the online run's own events, not as a general system
        // event.
        EXPECT_NE(typeOf(event), L"sys_event");
        if (typeOf(event) == L"online_backup_info" && element(event, L"status") == L"NOT_SENT")
            notSent.push_back(event);
    }
    ASSERT_EQ(notSent.size(), 1u);
    EXPECT_EQ(element(notSent[0], L"fileName"), wide(source() + QStringLiteral("/docs/b.txt")));
    EXPECT_EQ(element(notSent[0], L"cause"), L"NOT_A_FILE");
    EXPECT_TRUE(QFileInfo::exists(account + QStringLiteral("/files") + source() + QStringLiteral("/docs/a.txt")));
    // The bytes not sent stay among those still to transfer: the figures are what went.
    const std::wstring& last = events[events.size() - 2];
    // Of 300 + 200 = 500 selected bytes only a.txt's 300 were sent, and b.txt's 200 stay as the
    // rest, though the run has been through both files.
    EXPECT_EQ(element(last, L"bytesCompleted"), L"300");
    EXPECT_EQ(element(last, L"bytesToTransfer"), L"200");
    EXPECT_EQ(typeOf(events.back()), L"online_backup_end");
    EXPECT_NE(element(events.back(), L"status"), L"0");
    // A missing status would also differ from "0", so the check before this one needs it to be
    // present as well.
    EXPECT_FALSE(element(events.back(), L"status").empty());
    EXPECT_EQ(element(events.back(), L"filesToSend"), L"2");
    EXPECT_EQ(element(events.back(), L"filesSent"), L"1");
    EXPECT_EQ(element(events.back(), L"filesNotSent"), L"1");
}

// A kept sign-in that a profile cannot take is said as damaged and never
// reaches an answer, which stays XML, and the profile's backup still runs.
TEST_F(OnlineAndDesktopTest, SignIn_OddKeptTokenIsSaidAsDamagedAndAnswersStayXml)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Open", L"", L""), L"SUCCESS");
    write(QStringLiteral("docs/a.txt"), 10);
    // A profile that names an online login but has no token in its text. Its rule is LOCAL, so the
    // plain sync further down has files to copy whatever becomes of the sign-in.
    const auto signedInProfile = [&](const wchar_t* name) {
        return L"<profile><profileinfo><login name=\"" + std::wstring(name)
            + L"\"/><online login=\"me@example.org\" password=\"\"/></profileinfo><options><syncRules>"
              L"<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>"
            + wide(source()) + L"/docs</target></targets><filters/></syncRule></syncRules></options></profile>";
    };
    // Both profiles get this text before the table starts, so that in each row the only thing that
    // differs is the content of the kept sign-in file.
    for (const auto& [name, password] : { std::pair{ L"Home", L"pw" }, std::pair{ L"Open", L"" } }) {
        vlBackup_SetCurrentProfile(name, password);
        vlBackup_UpdateCurrentProfile(signedInProfile(name).c_str());
    }
    const QString signIns = QString::fromStdWString(dataFolder()) + QStringLiteral("/online/signins/");

    struct Case {
        const char* name;
        const wchar_t* profile;
        const wchar_t* password;
        QByteArray kept;
        std::wstring token; // empty: damaged
    };
    // The NUL row gives its length, 6 + 3 + 1 + 3 = 13, because a plain C string would end at the
    // NUL. The next splits its literal so that d, e and f are not read as more digits of \x01. The
    // row with quotes and angle brackets would break the answers' XML if it leaked into them.
    // Sixty-four letters a are proper hex, so that row gets as far as opening the seal and fails
    // there. The last row is a good token, to show that not everything is called damaged.
    const Case cases[] = {
        { "a NUL in a clear token", L"Open", L"", QByteArray("plain:abc\0def", 13), {} },
        { "a control character in a clear token", L"Open", L"", "plain:abc\x01" "def", {} },
        { "a line break in a clear token", L"Open", L"", "plain:abc\ndef", {} },
        { "no UTF-8", L"Open", L"", "plain:caf\xE9", {} },
        { "sealed for a profile without a password", L"Open", L"", "sealed:00112233", {} },
        { "an unknown form", L"Open", L"", "token:abcdef", {} },
        { "in the clear for a profile with a password", L"Home", L"pw", "plain:abcdef", {} },
        { "a seal that is not hex", L"Home", L"pw", "sealed:zz<\"&>", {} },
        { "a seal that does not open", L"Home", L"pw", "sealed:" + QByteArray(64, 'a'), {} },
        { "a clear token for a profile without a password", L"Open", L"", "plain:abcdef", L"abcdef" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        vlBackupControl_SetTreeFolders(wide(source()).c_str(), wide(drive()).c_str());
        // The file is put in place after the reset and before the profile opens, as the opening is
        // what reads it and says whether it is damaged.
        StandInEngineTest::write(signIns + QString::fromStdWString(c.profile), c.kept);
        vlBackup_SetCurrentProfile(c.profile, c.password);
        std::wstring loaded;
        bool saidDamaged = false;
        for (const auto& event : backupEvents()) {
            if (typeOf(event) == L"profile_loaded")
                loaded = event;
            saidDamaged |= typeOf(event) == L"sys_event" && element(event, L"uri").find(L"online sign-in") != std::wstring::npos;
        }
        EXPECT_EQ(saidDamaged, c.token.empty());
        // The last event of a poll ends with the end of the list.
        QString text = QString::fromStdWString(loaded);
        // Without this the text would have a closing tag with no opening one, and the parse below
        // would fail whatever the token was.
        text.remove(QRegularExpression(QStringLiteral("</events>$")));
        QDomDocument document;
        ASSERT_TRUE(document.setContent(text)) << text.toStdString();
        // The attribute must equal the good token, or be empty for a damaged one: the odd content
        // is left out altogether and not passed on in an escaped form.
        EXPECT_EQ(document.elementsByTagName(QStringLiteral("online")).at(0).toElement().attribute(QStringLiteral("password")),
            QString::fromStdWString(c.token));
        EXPECT_TRUE(QDomDocument().setContent(QString::fromStdWString(vlBackup_ReadProfile(c.profile))));

        // The backup still selects the profile's files.
        QDir(backup() + QStringLiteral("/files")).removeRecursively();
        vlBackup_StartSync(L"sync");
        ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
        backupEvents();
        EXPECT_TRUE(QFileInfo::exists(drive() + QStringLiteral("/profiles/") + QString::fromStdWString(c.profile)
            + QStringLiteral("/files") + source() + QStringLiteral("/docs/a.txt")));
    }
}

// A profile without a password keeps its sign-in in the clear, as nothing
// seals it; once the profile gets a password, the sign-in is sealed.
TEST_F(OnlineAndDesktopTest, SignIn_KeptInTheClearIsSealedWhenTheProfileGetsAPassword)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"Open", L"", L""), L"SUCCESS");
    createOnlineAccount(L"me@example.org", L"s3cret");
    vlBackup_SetCurrentProfile(L"Open", L"");
    backupEvents();
    const std::wstring token = attribute(login(L"me@example.org", L"s3cret"), L"password");
    // An empty token would be found in whatever content is searched after the password change, so
    // the test needs a real one to go on.
    ASSERT_FALSE(token.empty());
    const std::wstring signedIn = L"<profile><profileinfo><login name=\"Open\"/><online login=\"me@example.org\" "
                                  L"password=\""
        + token + L"\"/></profileinfo></profile>";
    // Saving the profile is what puts the token into the file read next; the sign-in alone only
    // handed it out.
    vlBackup_UpdateCurrentProfile(signedIn.c_str());
    const QString kept = QString::fromStdWString(dataFolder()) + QStringLiteral("/online/signins/Open");
    ASSERT_TRUE(read(kept).startsWith("plain:"));

    // The file must be sealed by the password change itself: no save and no new sign-in comes
    // between this call and the checks.
    ASSERT_STREQ(vlBackup_ChangeCurrentProfilePassword(L"pw", L""), L"<result><status>SUCCESS</status></result>");
    EXPECT_TRUE(read(kept).startsWith("sealed:"));
    EXPECT_FALSE(read(kept).contains(QString::fromStdWString(token).toUtf8()));

    // The next session opens it with the new password, and nothing is said damaged.
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    vlBackup_SetCurrentProfile(L"Open", L"pw");
    std::wstring loaded;
    for (const auto& event : backupEvents()) {
        // A damaged sign-in is told as a sys_event, so having none shows that the seal opened with
        // the new password. The token compared at the end shows that it is also the same one as
        // before.
        EXPECT_NE(typeOf(event), L"sys_event") << std::string(event.begin(), event.end());
        if (typeOf(event) == L"profile_loaded")
            loaded = event;
    }
    EXPECT_EQ(attribute(loaded, L"password"), token);
}

// The engine of a machine that reaches the online service says so when it
// starts, as the automatic online backup waits for that notice.
TEST_F(OnlineAndDesktopTest, Start_TellsTheInternetConnectionWhenTheOnlineServiceIsThere)
{
    struct Case {
        const char* name;
        std::string settings;
        bool told;
    };
    const Case cases[] = {
        { "online service on", "online=true\n", true },
        { "online service off", "online=false\n", false },
        { "no settings", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_Reset();
        vlBackupControl_SetDataFolder(dataFolder().c_str());
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // on disk before the engine starts. Opening it also empties the file, which takes away the
        // settings of the row before.
        std::ofstream(QString::fromStdWString(dataFolder() + L"/engine.ini").toStdString()) << c.settings;
        vlAPP_Setup(L"/install", L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        vlBackup_Start(L"/install", L"VELMORAONLINE", L"1", L"3.1");
        std::vector<std::wstring> notices;
        for (const auto& event : backupEvents())
            if (typeOf(event) == L"internet_connection_status")
                notices.push_back(event);
        // Exactly one notice when the service is there, so a repeated one fails too; with the
        // service off or not mentioned there must be none at all.
        ASSERT_EQ(notices.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(attribute(notices[0], L"status"), L"active");
        }
        vlBackup_Stop();
    }
}

TEST_F(OnlineAndDesktopTest, DesktopList_NamesInOrderWithAvailability)
{
    ASSERT_STREQ(vlBackup_CreateProfile(L"b", L"pw", L""), L"SUCCESS");
    // Created after b and in a capital, to show the order: capitals come before small letters, so
    // the list is A, Home, b. An order that ignored case would give A, b, Home.
    ASSERT_STREQ(vlBackup_CreateProfile(L"A", L"pw", L""), L"SUCCESS");
    QTemporaryDir moved;
    // Creating the other two profiles has not changed the open one, so it is Home that moves. Its
    // data then lies outside the drive and can be taken away without touching the others.
    ASSERT_STREQ(vlBackupDesktop_MoveCurrentProfile(wide(moved.path() + "/Home").c_str()),
        L"<result><status>SUCCESS</status></result>");
    EXPECT_STREQ(vlBackupDesktop_ListProfiles(),
        L"<profiles><name available=\"true\">A</name><name available=\"true\">Home</name>"
        L"<name available=\"true\">b</name></profiles>");
    // With its folder gone the profile must stay in the list, marked as not available, and not
    // drop out of it.
    QDir(moved.path() + "/Home").removeRecursively();
    EXPECT_STREQ(vlBackupDesktop_ListProfiles(),
        L"<profiles><name available=\"true\">A</name><name available=\"false\">Home</name>"
        L"<name available=\"true\">b</name></profiles>");
    EXPECT_NE(std::wstring(vlBackupDesktop_ListProfilesExt(L"")).find(L"<profile name=\"A\""), std::wstring::npos);
}

TEST_F(OnlineAndDesktopTest, MoveCurrentProfile_ToAnotherDiskCarriesALinkAsALinkNotWhatItLeadsTo)
{
    // Across disks the data is copied: a link on the drive must not bring a
    // file from elsewhere on the computer into the moved copies.
    QTemporaryDir outside;
    // /dev/shm is usually a file system in memory, so it serves as a second disk without one being
    // attached.
    QTemporaryDir target(QStringLiteral("/dev/shm/vlmove-XXXXXX"));
    struct stat from {
    }, to {
    };
    ASSERT_TRUE(QDir().mkpath(backup() + QStringLiteral("/files")));
    // Two folders with the same device number are on one disk, where a move can be a plain rename
    // that carries a link as it is. Only different devices make the engine copy, so otherwise the
    // test is skipped and does not pass without having tested anything. The profile's folder is
    // made first so that it can be asked for its device.
    if (!target.isValid() || ::stat(QFile::encodeName(target.path()).constData(), &to) != 0
        || ::stat(QFile::encodeName(backup()).constData(), &from) != 0 || from.st_dev == to.st_dev)
        GTEST_SKIP() << "no second disk to move to";
    ASSERT_TRUE(outside.isValid());
    const QString secret = outside.path() + QStringLiteral("/secret.txt");
    StandInEngineTest::write(secret, "not the drive's");
    StandInEngineTest::write(backup() + QStringLiteral("/files/kept.txt"), "a copy");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(),
                  QFile::encodeName(backup() + QStringLiteral("/files/linked")).constData()),
        0);

    const QString moved = target.path() + QStringLiteral("/moved");
    ASSERT_STREQ(vlBackupDesktop_MoveCurrentProfile(wide(moved).c_str()), L"<result><status>SUCCESS</status></result>");
    EXPECT_EQ(read(moved + QStringLiteral("/files/kept.txt")), QByteArray("a copy"));
    struct stat linked {
    };
    // lstat looks at the link itself. stat would follow it to the secret file and report a regular
    // file, whether or not the link was kept.
    ASSERT_EQ(::lstat(QFile::encodeName(moved + QStringLiteral("/files/linked")).constData(), &linked), 0);
    EXPECT_TRUE(S_ISLNK(linked.st_mode)) << "the link is carried as a link";
    EXPECT_EQ(read(secret), QByteArray("not the drive's"));
}

// A drive whose profiles folder became a link after the profile was opened:
// the move takes nothing from where the link leads.
TEST_F(OnlineAndDesktopTest, MoveCurrentProfile_TakesNothingThroughALinkOnTheDrive)
{
    QTemporaryDir outside;
    QTemporaryDir target;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(target.isValid());
    // Laid out like a profiles folder with a Home in it, so that once the link is in place the
    // open profile's path leads straight to this file.
    StandInEngineTest::write(outside.path() + QStringLiteral("/Home/files/secret.txt"), "not the drive's");
    StandInEngineTest::write(backup() + QStringLiteral("/files/kept.txt"), "a copy");
    // The real folder is renamed and not deleted, so the test can check at the end that the copies
    // in it were left alone.
    ASSERT_TRUE(QDir(drive()).rename(QStringLiteral("profiles"), QStringLiteral("profiles-before")));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(drive() + QStringLiteral("/profiles")).constData()),
        0);

    const QString moved = target.path() + QStringLiteral("/moved");
    const std::wstring answer = vlBackupDesktop_MoveCurrentProfile(wide(moved).c_str());
    // A search back from position 0 can match only at the very start, so this asks whether the
    // answer begins with the error tag.
    EXPECT_EQ(answer.rfind(L"<error", 0), 0u) << QString::fromStdWString(answer).toStdString();
    EXPECT_NE(answer.find(L"link"), std::wstring::npos);
    vlBackup_ClearLastError();
    EXPECT_EQ(read(outside.path() + QStringLiteral("/Home/files/secret.txt")), QByteArray("not the drive's"));
    // Nothing arrived at the new place, and the files on both sides of the link are as they were:
    // the move was refused before it took anything.
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/files")));
    EXPECT_EQ(read(drive() + QStringLiteral("/profiles-before/Home/files/kept.txt")), QByteArray("a copy"));
}

TEST_F(OnlineAndDesktopTest, MoveCurrentProfile_TakesItsDataAndLaterRunsThere)
{
    write(QStringLiteral("docs/a.txt"), 10);
    useRules(QStringLiteral("LOCAL"));
    vlBackup_StartSync(L"sync");
    // This first run puts a.txt into the profile's folder, so the move has real data to carry.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    backupEvents();
    QTemporaryDir target;
    const QString to = target.path() + "/moved";

    struct Refusal {
        const char* name;
        QString destination;
    };
    const Refusal refusals[] = {
        { "relative", "moved" },
        { "inside the current folder", backup() + "/inner" },
        { "holding data already", target.path() },
    };
    // This makes the target folder count as one that holds data, for the last refusal. The move
    // that should succeed goes to the moved folder beside it, which does not exist yet.
    QDir().mkpath(target.path() + "/files");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(
            std::wstring(vlBackupDesktop_MoveCurrentProfile(wide(r.destination).c_str())).rfind(L"<error", 0), 0u);
        vlBackup_ClearLastError();
    }

    const std::wstring elsewhere = wide(target.path() + "/elsewhere");
    // Asked about the same unused folder before and after the move: the answer turns to true
    // because of where the data went, not because of anything in this folder.
    EXPECT_STREQ(vlBackup_IsConfigFound(elsewhere.c_str()), L"false");
    EXPECT_STREQ(vlBackupDesktop_MoveCurrentProfile(wide(to).c_str()), L"<result><status>SUCCESS</status></result>");
    EXPECT_TRUE(QFileInfo::exists(to + "/files" + source() + "/docs/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(backup() + "/files"));

    // The data's new place keeps the installation configured.
    EXPECT_STREQ(vlBackup_IsConfigFound(elsewhere.c_str()), L"true");

    write(QStringLiteral("docs/b.txt"), 10);
    vlBackup_StartSync(L"sync");
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    // The new file must land beside the moved ones and the old folder must not come back, so later
    // runs follow the move and don't start a second set of copies on the drive.
    EXPECT_TRUE(QFileInfo::exists(to + "/files" + source() + "/docs/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(backup() + "/files"));
}

} // namespace
