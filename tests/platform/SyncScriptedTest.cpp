// vlSync_scripted: the scripted twin of libvlSync.

#include "../sync/SyncMachineFixture.h"
#include "vlSync.h"
#include "vlSyncControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/statvfs.h>

namespace {

// The scripted answers, events and journal live in the library, not in the fixture, so they
// outlast a test. Resetting before and after keeps a script left over from one test out of the
// next, whichever order they run in.
class SyncScripted : public ::testing::Test
{
protected:
    void SetUp() override { vlSyncControl_Reset(); }
    void TearDown() override { vlSyncControl_Reset(); }
};

// An unscripted call reports success: the boolean result is 1, the long result 0 and the result
// XML empty. Tests that script only one function can rely on these values for all they leave alone
// here.
TEST_F(SyncScripted, WithoutScript_AnswersLikeTheShippedLibrary)
{
    EXPECT_STREQ(vlSync_Setup(-1), L"");
    EXPECT_STREQ(vlSync_GetProfileList(-1), L"");
    EXPECT_STREQ(vlSync_GetChildren(L"a", L"b", 0, L"", -1),
        L"<children><child><id>id</id><idParent>idparent</idParent><type>01</type></child></children>");
    EXPECT_STREQ(vlSync_ReadItems(L"", -1), L"<items><item></item></items>");
    EXPECT_STREQ(vlSync_GetEvents(10), L"");
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 0);
    EXPECT_EQ(vlSync_WaitForLastCallToFinish(100), 1);
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 1);
    EXPECT_STREQ(vlSync_CloseProfile(), L"");
    EXPECT_STREQ(vlSync_File_StartRestore(nullptr), L"");
}

// Each queued answer serves one call and is then gone, so the third vlSync_GetRootID falls back to
// the empty default.
TEST_F(SyncScripted, QueuedAnswers_AreConsumedInOrderThenFallBack)
{
    vlSyncControl_QueueAnswer("vlSync_GetRootID", L"root-1");
    vlSyncControl_QueueAnswer("vlSync_GetRootID", L"root-2");
    // Answers are queued as text even for a function that returns a number: L"0" comes back as the
    // integer 0. It also waits through the three vlSync_GetRootID calls below, since each function
    // has its own queue.
    vlSyncControl_QueueAnswer("vlSync_Mailer_OptionIsItemPressent", L"0");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"root-1");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"root-2");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"");
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 0);
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 1);
}

TEST_F(SyncScripted, ApiResults_BelongToTheCallTheyWereQueuedFor)
{
    // Queuing alone changes nothing that can be read; the result takes effect when the named
    // function is called, which is why the call below ignores its return value.
    vlSyncControl_QueueApiResult("vlSync_GetProfileList", L"<as_xml><profile><name>A</name></profile></as_xml>", 0, 42);
    vlSync_GetProfileList(-1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"<as_xml><profile><name>A</name></profile></as_xml>");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 0);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 42);
    // Reading the results and waiting leave them; the next call brings the defaults back.
    EXPECT_EQ(vlSync_WaitForLastCallToFinish(10), 1);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 42);
    vlSync_GetProfileList(-1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);

    // This replaces what a call leaves when nothing is queued for it. It is not tied to one
    // function: the call below is to another one than the queued result above was for.
    vlSyncControl_SetApiResultDefaults(L"<as_xml><status>FAILED</status></as_xml>", 0, 7);
    vlSync_IsConfigFound(L"/media/k", -1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"<as_xml><status>FAILED</status></as_xml>");
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 7);
}

TEST_F(SyncScripted, Events_ComeOutInOrderThroughGetEvents)
{
    vlSyncControl_QueueEvent(L"<event type=\"vlSync_StartSync\" status=\"begin\"/>");
    // A reaction joins the event queue only when its function is called, whereas the event above
    // is pending at once. So the count is 2 only after vlSync_StartSync, with "begin" ahead of
    // "end".
    vlSyncControl_QueueReaction("vlSync_StartSync", L"<event type=\"vlSync_StartSync\" status=\"end\"/>");
    vlSync_StartSync(0);
    EXPECT_EQ(vlSyncControl_PendingEvents(), 2u);
    // The argument does not cut the answer: one poll hands over what is queued.
    EXPECT_STREQ(vlSync_GetEvents(1),
        L"<events><event type=\"vlSync_StartSync\" status=\"begin\"/>"
        L"<event type=\"vlSync_StartSync\" status=\"end\"/></events>");
    // A drained queue answers with an empty string, not with an empty "events" element. Polling
    // loops, such as the one in the next test, use that as their end.
    EXPECT_STREQ(vlSync_GetEvents(10), L"");
}

TEST_F(SyncScripted, Events_ManyComeInFewBoundedAnswers)
{
    // Thousands of events of 100 characters, then one larger than any answer.
    const std::wstring small = L"<event type=\"vlSync_StartSync\">" + std::wstring(70, L'x') + L"</event>";
    // 3 << 20 is 3,145,728 characters of filling, about three times the bound on an answer, so
    // this event cannot share one or fit within the bound.
    const std::wstring huge = L"<event type=\"vlSync_StartSync\">" + std::wstring(std::size_t(3) << 20, L'y') + L"</event>";
    constexpr std::size_t kSmall = 30000;
    for (std::size_t i = 0; i < kSmall; ++i)
        vlSyncControl_QueueEvent(small.c_str());
    vlSyncControl_QueueEvent(huge.c_str());
    std::vector<std::size_t> perPoll;
    // Each answer is copied into a wstring before the next poll, and the first empty answer ends
    // the loop.
    for (std::wstring answer = vlSync_GetEvents(10); !answer.empty(); answer = vlSync_GetEvents(10)) {
        ASSERT_EQ(answer.rfind(L"<events>", 0), 0u);
        ASSERT_EQ(answer.substr(answer.size() - 9), L"</events>");
        std::size_t events = 0;
        // The space after "<event" matters: without it the search would also count the enclosing
        // "<events>" element.
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
            ++events;
        perPoll.push_back(events);
        // Also bounds the loop: an engine handing over one event per poll would otherwise go round
        // 30001 times before the count below could fail.
        ASSERT_LE(perPoll.size(), 10u) << "the events were not handed over in a few polls";
    }
    // 3.3 million characters of small events in answers of at most a
    // megacharacter each, and the large one whole in an answer of its own.
    ASSERT_EQ(perPoll.size(), 5u);
    // The sum shows that no event was lost or handed over twice: 30000 small ones and the large
    // one. The size_t start value makes accumulate add in that type rather than in int.
    EXPECT_EQ(std::accumulate(perPoll.begin(), perPoll.end(), std::size_t(0)), kSmall + 1);
    // A small event is 109 characters (31 for the opening tag, 70 of filling, 8 for the closing
    // tag), so 9000 of them make 981,000. The first answer must therefore be nearly full, not
    // merely under the bound.
    EXPECT_GT(perPoll.front(), 9000u);
    EXPECT_EQ(perPoll.back(), 1u);
}

// A function with C++ linkage is exported under a mangled name, so a lookup by its plain name
// finds it only if the library exports that name too. dlsym goes by the name alone and knows no
// types, so each cast must match the real signature.
TEST_F(SyncScripted, FunctionsWithCppLinkage_AreThereUnderTheirCNamesToo)
{
    using Call = const wchar_t* (*)(const wchar_t*);
    for (const char* name : { "vlSync_WriteItems", "vlSync_UpdateItems", "vlSync_RemoveItems",
             "vlSync_SetRecursiveFolderToRestore", "vlSync_Mailer_AddFolderToRestore",
             "vlSync_Mailer_RemoveFolderToRestore", "vlSync_File_AddFolderToRestore",
             "vlSync_File_RemoveFolderToRestore", "vlSync_File_StartRestore" }) {
        const auto call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
        ASSERT_NE(call, nullptr) << name;
        // Queuing under the same name shows that the plain-name entry goes through the script like
        // a direct call, and the count below that it is journalled once, not once more for a
        // function it forwards to.
        vlSyncControl_QueueAnswer(name, L"<as_xml>answered</as_xml>");
        EXPECT_STREQ(call(L"x"), L"<as_xml>answered</as_xml>") << name;
        EXPECT_EQ(vlSyncControl_CallCount(name), 1u) << name;
    }
    const auto closeProfile = reinterpret_cast<const wchar_t* (*)()>(dlsym(RTLD_DEFAULT, "vlSync_CloseProfile"));
    const auto isAvailable = reinterpret_cast<const wchar_t* (*)(const wchar_t*, int)>(
        dlsym(RTLD_DEFAULT, "vlSync_Mailer_IsMailerAvailable"));
    const auto startRestore = reinterpret_cast<const wchar_t* (*)(int)>(dlsym(RTLD_DEFAULT, "vlSync_Mailer_StartRestore"));
    // Checked before the calls, since calling through a null pointer would end the whole test
    // program rather than fail this test.
    ASSERT_TRUE(closeProfile && isAvailable && startRestore);
    closeProfile();
    isAvailable(L"m", -1);
    startRestore(-1);
    for (const char* name : { "vlSync_CloseProfile", "vlSync_Mailer_IsMailerAvailable", "vlSync_Mailer_StartRestore" })
        EXPECT_EQ(vlSyncControl_CallCount(name), 1u) << name;
}

TEST_F(SyncScripted, LastError_IsSetUntilCleared)
{
    vlSyncControl_SetLastError(L"<as_xml><error code=\"3\"/></as_xml>");
    EXPECT_STREQ(vlSync_GetLastError(), L"<as_xml><error code=\"3\"/></as_xml>");
    vlSync_ClearLastError();
    EXPECT_STREQ(vlSync_GetLastError(), L"");
}

TEST_F(SyncScripted, Journal_RecordsArgumentsWithPasswordsMasked)
{
    // Only the password is masked; the hint next to it stays readable in the journal.
    vlSync_CreateProfile(L"Home", L"s3cret", L"hint", 2, -1);
    vlSync_Mailer_SetWebMailerConf(L"me@example.org", L"imap.example.org", L"m41l", L"me", L"993", -1);
    vlSync_Mailer_SetMailOpt(true, 0);
    vlSync_WriteItems(L"<items/>");

    using vl::sync::control::Call;
    // Both passwords become the same three stars, though one has six characters and the other
    // four, so the mask does not give away the length. Numbers are journalled as decimal text and
    // the bool true as "1".
    const std::vector<Call> expected = {
        { "vlSync_CreateProfile", { L"Home", L"***", L"hint", L"2", L"-1" } },
        { "vlSync_Mailer_SetWebMailerConf", { L"me@example.org", L"imap.example.org", L"***", L"me", L"993", L"-1" } },
        { "vlSync_Mailer_SetMailOpt", { L"1", L"0" } },
        { "vlSync_WriteItems", { L"<items/>" } },
    };
    const auto journal = vl::sync::control::journal();
    // An assertion rather than an expectation, because the loop below indexes the journal by the
    // expected count.
    ASSERT_EQ(journal.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal[i].function, expected[i].function);
        EXPECT_EQ(journal[i].arguments, expected[i].arguments);
    }
    EXPECT_EQ(std::wstring(vlSyncControl_JournalText()).find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_WriteItems"), 1u);
}

// The twin as a program finds it (a fresh one, or restarted): a sync engine
// on this machine, in a person's own home, XDG data folder and drive.
class SyncMachine : public vl::test::SyncMachineTest
{
protected:
    // The folder the engine keeps on the drive. Tests look into it directly: profiles are under
    // "profiles/<name>", the owner details in "lostandfound.json".
    std::wstring config() const { return drive() + L"/VelmoraData"; }

    // Every event up to the run's end, in order.
    static std::wstring eventsToTheEnd() { return eventsUntil(L"state=\"end\""); }
};

TEST_F(SyncMachine, ProfilesLiveOnTheDriveItStartsOn)
{
    vlSync_IsConfigFound(config().c_str(), -1);
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 0) << "a fresh drive holds no configuration";
    vlSync_CreateProfile(L"Travel", L"4711", L"the door", 1, -1);
    EXPECT_NE(status().find(L"<error"), std::wstring::npos) << "a profile before the engine started";

    // Starting tells the engine which drive to use. The same vlSync_CreateProfile call that was
    // refused above succeeds after it, and the configuration folder is then found.
    vlSync_Start(drive().c_str(), L"velmora", -1);
    EXPECT_EQ(status(), L"");
    vlSync_CreateProfile(L"Travel", L"4711", L"the door", 1, -1);
    EXPECT_EQ(status(), L"");
    vlSync_IsConfigFound(config().c_str(), -1);
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);
    vlSync_GetProfileList(-1);
    // The language is the number given as the fourth argument of vlSync_CreateProfile, and the
    // hint comes back as typed. The PIN is not part of the list.
    EXPECT_EQ(status(), L"<profile><name>Travel</name><language>1</language><hint>the door</hint></profile>");

    struct Case {
        const char* name;
        const wchar_t* profile;
        const wchar_t* password;
        bool opens;
    };
    // The order of the cases counts. "no such profile" follows cases that selected Travel and uses
    // Travel's PIN, so it would open if a failed selection left the earlier profile current.
    const Case cases[] = {
        { "right PIN", L"Travel", L"4711", true },
        { "wrong PIN", L"Travel", L"4712", false },
        { "no such profile", L"Home", L"4711", false },
        { "a name outside the data folder", L"../Travel", L"4711", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome of the selection is not looked at by itself: the PIN is tried regardless,
        // and the status read afterwards is empty just when the profile opened.
        vlSync_SetCurentProfile_CheckValidity(c.profile, -1);
        vlSync_LoadCurrentProfile(c.password, -1);
        EXPECT_EQ(status().empty(), c.opens) << status();
    }

    // The second attempt has another PIN, so it is the name alone that gets it refused.
    vlSync_CreateProfile(L"Travel", L"1234", L"", 1, -1);
    EXPECT_NE(status().find(L"code=\"12\""), std::wstring::npos) << "the same name twice";
    const QByteArray stored = read(QString::fromStdWString(config()) + QStringLiteral("/profiles/Travel/profile.ini"));
    // Without this check, the next one would pass on an empty read and prove nothing about the
    // PIN.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("password=4711")) << "the PIN is kept in the clear";
}

// What the engine synchronises: the person's home, or the home that the
// engines' settings file names (the demo's documents).
TEST_F(SyncMachine, FirstSynchronisationTakesTheHomeToTheDriveAndEnds)
{
    struct Case {
        const char* name;
        const char* home;
        bool named;
    };
    // In the second case the settings file names "documents" as the home, while the first must run
    // without that file, which is why the loop removes it before each case.
    const Case cases[] = { { "HOME", "home", false }, { "settings file", "documents", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Restart();
        const QString home = path(c.home);
        QFile::remove(path("data") + QStringLiteral("/VelmoraEngine/engine.ini"));
        if (c.named) {
            ASSERT_TRUE(write(path("data") + QStringLiteral("/VelmoraEngine/engine.ini"), "home=" + home.toUtf8() + "\n"));
        }
        // The case name at the end is a piece of plain text to look for later: the copy on the
        // drive must not contain it, and the restored file must match to the last byte.
        const QByteArray letter = QByteArray(3000, 'x') + c.name;
        ASSERT_TRUE(write(home + QStringLiteral("/Letters/a & b.txt"), letter));
        // A file in a hidden folder, which must stay out of the copy. It must not be counted
        // either: the expected progress has a maximum of 1.
        ASSERT_TRUE(write(home + QStringLiteral("/.hidden/secret.txt"), "not mine to take"));

        vlSync_Start(drive().c_str(), L"velmora", -1);
        // Each case needs a profile name of its own ("P-home", "P-documents"), because both run on
        // the same drive and a name already taken there is refused. Widening character by
        // character is enough for these plain ASCII names.
        const std::wstring profile = std::wstring(L"P-") + std::wstring(c.home, c.home + std::strlen(c.home));
        vlSync_CreateProfile(profile.c_str(), L"1", L"", 1, -1);
        vlSync_SetCurentProfile_CheckValidity(profile.c_str(), -1);
        vlSync_LoadCurrentProfile(L"1", -1);
        // The person chose the whole home, beyond its Documents.
        vlSync_File_AddFolderToSync(home.toStdWString().c_str(), -1);
        vlSync_Option_Save(-1);
        vlSync_StartSync(0);
        const std::wstring events = eventsToTheEnd();

        const std::wstring expected[] = { L"<sync state=\"start\" files=\"true\"/>", L"<progress max=\"1\" part=\"files\"/>",
            L"<name>" + home.toStdWString() + L"/Letters/a &amp; b.txt</name>", L"<progress>1</progress>",
            L"<sync state=\"end\"/>" };
        // The search goes on from the end of the last hit, so the parts must appear in this order,
        // while other events may stand between them. The file name is expected with "&amp;"
        // because it travels inside XML.
        std::size_t at = 0;
        for (const auto& part : expected) {
            const std::size_t found = events.find(part, at);
            ASSERT_NE(found, std::wstring::npos) << QString::fromStdWString(part).toStdString() << " in "
                                                 << QString::fromStdWString(events).toStdString();
            at = found + part.size();
        }
        const QString files = QString::fromStdWString(config()) + QStringLiteral("/profiles/")
            + QString::fromStdWString(profile) + QStringLiteral("/files");
        // The copy is encrypted under the PIN; a restore gives the letter back.
        EXPECT_TRUE(QFileInfo::exists(files + QStringLiteral("/Letters/a & b.txt")));
        EXPECT_FALSE(read(files + QStringLiteral("/Letters/a & b.txt")).contains(c.name));
        EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/.hidden/secret.txt")));
        // One target folder per case, so the second case cannot pass by reading what the first one
        // restored.
        const QString restored = path("restored") + QLatin1Char('/') + QLatin1String(c.home);
        vlSync_File_StartRestore(restored.toStdWString().c_str());
        // Stops here if the restore was refused, rather than waiting below for an end event. The
        // call only starts the restore, so the file is read after that event.
        ASSERT_EQ(status(), L"");
        eventsUntil(L"<restore state=\"end\"/>");
        EXPECT_EQ(read(restored + QStringLiteral("/Letters/a & b.txt")), letter);
    }
}

// The owner details the program saves, read back as its lost-and-found reader
// reads them: the elements of "success" under "as_xml", each one's text.
std::map<QString, QString> ownerDetails(const std::wstring& answer)
{
    std::map<QString, QString> details;
    QXmlStreamReader reader(QString::fromStdWString(answer));
    // Steps into "as_xml" and then into its first child. For any other shape, such as an error
    // answer, the map gets a single "unreadable" entry with the whole answer, so it cannot equal
    // an empty or expected map and the failure shows what came.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("as_xml") || !reader.readNextStartElement()
        || reader.name() != QLatin1String("success"))
        return { { QStringLiteral("unreadable"), QString::fromStdWString(answer) } };
    // readElementText raises a reader error when it meets a child element, so markup in a value
    // that was not escaped ends up in the check below instead of passing as text.
    while (reader.readNextStartElement())
        details[reader.name().toString()] = reader.readElementText();
    // The loop also ends on a parse error; without this check the details read so far would pass
    // for the whole answer.
    if (reader.hasError())
        return { { QStringLiteral("unreadable"), QString::fromStdWString(answer) } };
    return details;
}

TEST_F(SyncMachine, OwnerDetailsStayWithTheDriveAndComeBackAsTyped)
{
    vlSync_SetLostAnFoundInfo(L"Ada", L"", L"", L"", L"", L"", L"", L"", L"", L"", -1);
    EXPECT_NE(status().find(L"<error"), std::wstring::npos) << "saved before the engine knows its drive";

    vlSync_Start(drive().c_str(), L"velmora", -1);
    vlSync_GetLostAndFoundInfo(-1);
    // An empty map means a readable "success" element without children, so knowing no owner is a
    // success and not an error.
    EXPECT_EQ(ownerDetails(status()), (std::map<QString, QString>{})) << "a fresh drive knows no owner";

    // What people type, markup and all; a character XML cannot carry is left out.
    const wchar_t* typed[] = { L"Ada & \"Bob\"", L"O'Neil <error code=\"1\"/>", L"1 Rue d'Été", L"75001", L"Zoë ✓ 😀",
        L"France", L"]]> <![CDATA[", L"ada@example.org", L"+33 1\t23", L"Reward:\r\n50 €\nthanks\x01" };
    vlSync_SetLostAnFoundInfo(
        typed[0], typed[1], typed[2], typed[3], typed[4], typed[5], typed[6], typed[7], typed[8], typed[9], -1);
    EXPECT_EQ(status(), L"");

    // The next start of the program finds them on the drive.
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    vlSync_GetLostAndFoundInfo(-1);
    // The values follow the order of the arguments, with the country before the state. An XML
    // parser turns a bare CR LF into LF, so the "\r\n" comes back only if the answer writes the CR
    // as a character reference. The final \x01 is gone.
    const std::map<QString, QString> expected = {
        { QStringLiteral("USER_FIRST_NAME"), QStringLiteral("Ada & \"Bob\"") },
        { QStringLiteral("USER_LAST_NAME"), QStringLiteral("O'Neil <error code=\"1\"/>") },
        { QStringLiteral("USER_ADRESS"), QStringLiteral("1 Rue d'Été") },
        { QStringLiteral("USER_ZIPCODE"), QStringLiteral("75001") },
        { QStringLiteral("USER_CITY"), QStringLiteral("Zoë ✓ 😀") },
        { QStringLiteral("USER_COUNTRY"), QStringLiteral("France") },
        { QStringLiteral("USER_STATE"), QStringLiteral("]]> <![CDATA[") },
        { QStringLiteral("USER_EMAIL"), QStringLiteral("ada@example.org") },
        { QStringLiteral("USER_PHONENUM"), QStringLiteral("+33 1\t23") },
        { QStringLiteral("USER_MORE_INFO"), QStringLiteral("Reward:\r\n50 €\nthanks") },
    };
    EXPECT_EQ(ownerDetails(status()), expected);
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);

    // Another drive has an owner of its own.
    const QString other = path("other");
    ASSERT_TRUE(QDir().mkpath(other));
    // Starting again without a restart moves the engine to the other drive; it must not carry over
    // the details it has just read from the first one.
    vlSync_Start(other.toStdWString().c_str(), L"velmora", -1);
    vlSync_GetLostAndFoundInfo(-1);
    EXPECT_EQ(ownerDetails(status()), (std::map<QString, QString>{}));

    // A damaged file is not taken for details, nor thrown away.
    const QString stored = QString::fromStdWString(config()) + QStringLiteral("/lostandfound.json");
    ASSERT_TRUE(write(stored, "{ not json"));
    vlSync_Start(drive().c_str(), L"velmora", -1);
    vlSync_GetLostAndFoundInfo(-1);
    EXPECT_NE(status().find(L"<error"), std::wstring::npos) << status();
    // The failed read must leave the file as it was, neither emptied nor replaced by a fresh one.
    EXPECT_EQ(read(stored), "{ not json");
}

// The options page weighs the selection against the drive: the estimate is
// what the home's selected files hold, reported as the program reads it.
TEST_F(SyncMachine, SizeEstimateIsWhatTheSelectedFilesOfTheHomeHold)
{
    // Three visible files make up the home: 5000 + 1200 + 70000 = 76200 bytes. The hidden .cache
    // file and the one outside the home are there to show up in the estimate if they are wrongly
    // counted.
    ASSERT_TRUE(write(path("home") + QStringLiteral("/Documents/letter.doc"), QByteArray(5000, 'd')));
    ASSERT_TRUE(write(path("home") + QStringLiteral("/Documents/deep/report.txt"), QByteArray(1200, 't')));
    ASSERT_TRUE(write(path("home") + QStringLiteral("/Music/song.mp3"), QByteArray(70000, 'm')));
    ASSERT_TRUE(write(path("home") + QStringLiteral("/.cache/big.bin"), QByteArray(90000, 'c')));
    ASSERT_TRUE(write(path("outside/elsewhere.doc"), QByteArray(40000, 'o')));
    vlSync_Start(drive().c_str(), L"velmora", -1);
    // The keyword "struct" is needed because a function of the same name hides the type.
    struct statvfs info {
    };
    ASSERT_EQ(statvfs(QFile::encodeName(path("drive")).constData(), &info), 0);
    // The fragment size is the unit in which statvfs counts blocks; the block size stands in where
    // a file system reports it as 0.
    const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // Rounds every file up to whole units before adding. With a unit of 4096, the sizes 5000, 1200
    // and 70000 take 8192 + 4096 + 73728 = 86016. Rounding the sum instead would give too little.
    const auto onDrive = [unit](std::initializer_list<quint64> sizes) {
        quint64 sum = 0;
        for (const quint64 size : sizes)
            sum += (size + unit - 1) / unit * unit;
        return sum;
    };
    const QString home = path("home");

    // The minimum is the plain sum of the file sizes, the maximum what they occupy on the drive in
    // whole units.
    struct Case {
        const char* name;
        QString rule;
        quint64 min;
        quint64 max;
    };
    // The last case reaches for the outside folder twice, by its own path in a "uri" element and
    // through ".." from the home, so a check that merely compares the start of a path would let
    // the second one in.
    const Case cases[] = {
        { "the home",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target></targets>"
                           "<filters/></syncRule>")
                .arg(home),
            76200, onDrive({ 5000, 1200, 70000 }) },
        { "no folder chosen: nothing",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters/></syncRule>"), 0, 0 },
        { "a folder and its subfolders",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1/Documents</target></targets>"
                           "<filters/></syncRule>")
                .arg(home),
            6200, onDrive({ 5000, 1200 }) },
        { "office files only",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1</target></targets>"
                           "<filters><filter type=\"EXTENSION\">doc,txt</filter></filters></syncRule>")
                .arg(home),
            6200, onDrive({ 5000, 1200 }) },
        { "nothing outside the home",
            QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets><target><uri>%1</uri></target>"
                           "<target>%2/../outside</target></targets><filters/></syncRule>")
                .arg(path("outside"), home),
            0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule goes straight to the estimator: no profile is created or opened in this test.
        vlSync_StartSizeEstimator(c.rule.toStdWString().c_str());
        const std::wstring events = eventsUntil(L"<finish");
        // One unbroken text, so the finish event must follow the sizes directly, and the maximum
        // comes before the minimum.
        const std::wstring expected = L"<event caller=\"vlSync_StartSizeEstimator\"><as_xml><size_max>"
            + std::to_wstring(c.max) + L"</size_max><size_min>" + std::to_wstring(c.min)
            + L"</size_min></as_xml></event><event caller=\"vlSync_StartSizeEstimator\"><as_xml><finish "
              L"ended=\"true\"/></as_xml></event>";
        EXPECT_NE(events.find(expected), std::wstring::npos) << QString::fromStdWString(events).toStdString();
    }
}

// The program writes a file-type change as "every other type off, these on"
// and reads the mask back when its options load or are cancelled: the choice
// stays pending until saved, then stays with the profile on the drive.
TEST_F(SyncMachine, FileTypesArePendingUntilSavedThenStayWithTheProfile)
{
    // Two calls are needed because each one only switches the given bits on or off: the first
    // clears every bit outside the mask, the second sets those in it. Switching on alone would
    // leave earlier types chosen.
    const auto choose = [](int mask) {
        vlSync_File_SetFileTypeToSync(~mask, false, -1);
        EXPECT_EQ(status(), L"");
        vlSync_File_SetFileTypeToSync(mask, true, -1);
        EXPECT_EQ(status(), L"");
    };
    const auto chosen = [] {
        vlSync_File_GetFileTypeToSync(-1);
        // Keeps the low 32 bits, so a long result that is wider than an int, or sign-extended,
        // still compares as the mask.
        return static_cast<int>(vlSync_GetLastAPIResult_LONG() & 0xFFFFFFFF);
    };
    vlSync_Start(drive().c_str(), L"velmora", -1);
    vlSync_CreateProfile(L"Travel", L"4711", L"", 1, -1);
    vlSync_CreateProfile(L"Home", L"1234", L"", 1, -1);
    vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
    EXPECT_EQ(chosen(), 0x3F) << "a fresh profile takes the office files and the media";

    // 0x7 | 0x40 is 0x47: it drops three of the types in the default 0x3F and adds one outside it,
    // so both directions are tested.
    choose(0x7 | 0x40);
    EXPECT_EQ(chosen(), 0x47);
    // Nothing has been saved yet, so cancelling goes back to the default 0x3F; after the save
    // further down, the same call goes back to 0x1000.
    vlSync_Option_CancelModifications(-1);
    EXPECT_EQ(chosen(), 0x3F) << "a cancelled choice is dropped";

    choose(0x1000);
    vlSync_Option_Save(-1);
    EXPECT_EQ(status(), L"");
    EXPECT_EQ(chosen(), 0x1000);
    vlSync_Option_CancelModifications(-1);
    EXPECT_EQ(chosen(), 0x1000) << "a saved choice stays";

    // Selecting a profile is enough to read and change its types: no PIN is entered anywhere in
    // this test.
    vlSync_SetCurentProfile_CheckValidity(L"Home", -1);
    EXPECT_EQ(chosen(), 0x3F) << "each profile has its own";
    // Left unsaved on purpose. It must neither follow the switch to Travel nor stay with Home,
    // which still reads 0x3F at the end.
    choose(0x8);
    vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
    EXPECT_EQ(chosen(), 0x1000) << "an unsaved choice does not reach another profile";

    // The next start on the drive finds the choice there.
    vlSync_CloseProfile();
    // The restart stands for a new run of the program, so what is read after it must have come
    // from the drive.
    vlSyncControl_Restart();
    vlSync_Start(drive().c_str(), L"velmora", -1);
    vlSync_SetCurentProfile_CheckValidity(L"Travel", -1);
    EXPECT_EQ(chosen(), 0x1000);
    vlSync_SetCurentProfile_CheckValidity(L"Home", -1);
    EXPECT_EQ(chosen(), 0x3F);
}

TEST_F(SyncMachine, ResetLeavesTheMachineForTheShippedAnswers)
{
    vlSyncControl_Reset();
    vlSync_IsConfigFound(config().c_str(), -1);
    // The drive is as fresh as in the first test of this fixture, where the answer was 0. The 1
    // here is the scripted default, given without looking at the drive, and the sync below brings
    // no events.
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);
    vlSync_StartSync(0);
    EXPECT_STREQ(vlSync_GetEvents(10), L"");
}

} // namespace
