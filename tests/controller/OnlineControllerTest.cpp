// The online account controller fed by the stand-in engine's events: what
// reaches the profile, which signals follow and in which order, the log-out,
// and when the online backup may start.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/AppController.h"
#include "controller/OnlineBackupController.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

using vl::controller::IMessageDialog;
using vl::controller::OnlineBackupController;

// The text expected after "result:" when a login is refused or its answer has no status, and when
// a sign-in refusal arrives with no address to sign in again under.
const char kLoginError[] = "QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR";

// Each test drives the controller through engine events or direct calls and then compares `seen`,
// where the connected signals leave one short string each in the order they were emitted. The
// fixture holds the engine controller, the profile and the online controller, so tests can set up
// one and observe the others.
class OnlineController : public vl::test::ControllerFixture
{
protected:
    // The order matters: the singletons are released before they are fetched, the host is known
    // and the profile is in place before the online controller is obtained, and the connections
    // come last because they need `online` and `profile` to exist.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        vl::test::installTestBranding();
        vl::core::ActionControllerLazyFactory::release();
        OnlineBackupController::release();
        engine = vl::core::BackupActionController::getInstance();
        // The host property "pc-1" equals the profile's host id set below, so the profile counts
        // as this computer's own. OnlineRunGate switches the id to "pc-2" to get the opposite.
        vl::model::ModelLazyFactory::getHostInfoModel()->loadInfo(QStringLiteral(
            "<event type=\"engine_started\"><start><roots/><host><property>pc-1</property></host></start></event>"));
        profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(QStringLiteral("Home"));
        profile->setHostId(QStringLiteral("pc-1"));
        // The login model receives the same shared object the fixture keeps, so what an event
        // changes in the current profile can be read directly through `profile`.
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
        online = OnlineBackupController::getInstance();
        connect(&OnlineBackupController::signal_switchOnlineState,
            [this](bool state) { seen << (state ? QStringLiteral("online") : QStringLiteral("offline")); });
        connect(&OnlineBackupController::signal_onlineLogout, [this] { seen << QStringLiteral("logout"); });
        connect(&OnlineBackupController::signal_onlineSignInRefused, [this] { seen << QStringLiteral("refused"); });
        connect(&OnlineBackupController::signal_onlineCreateLoginAccountResult,
            [this](const QString& result) { seen << QStringLiteral("result:") + result; });
        // The figures are read from the profile when the signal arrives, so "space:5/50" also
        // proves that both values were already stored by then. `online` is the context object,
        // which ends the connection when that controller is destroyed.
        QObject::connect(profile.data(), &vl::model::BackupProfileModel::signal_updateOnlineSpace, online.data(),
            [this] { seen << QStringLiteral("space:%1/%2").arg(profile->getUsedOnlineSpace(), profile->getTotalOnlineSpace()); });
    }

    void TearDown() override
    {
        // The fixture's own reference goes before the singleton is released; otherwise it would
        // keep the controller alive, with its lambdas still pointing at this test object.
        online.reset();
        OnlineBackupController::release();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        ControllerFixture::TearDown();
    }

    // The controller is both sender and context, so a signal emitted in its own thread runs the
    // lambda at once and `seen` keeps the true emission order. Call it only after `online` has
    // been set.
    template <class Signal, class Receiver> void connect(Signal signal, Receiver receiver)
    {
        QObject::connect(online.data(), signal, online.data(), receiver);
    }

    // The engine reports `event`; the engine controller's poll hands it on.
    void engineReports(const QString& event)
    {
        // The temporary wide string lives until the end of this statement, so the pointer is valid
        // for the length of the call only.
        vlBackupControl_QueueEvent(event.toStdWString().c_str());
        // Calling the poll slot directly delivers the event without an event loop or a timer wait,
        // so tests can check the outcome on the next line.
        engine->slot_pollerTimer();
    }

    // Writes the login straight into the profile with no engine answer involved. Both values are
    // needed: an address without a password does not count as logged in, as the "login accepted
    // without a password" row shows.
    void logIn()
    {
        profile->setOnlineLogin(QStringLiteral("me@example.org"));
        profile->setOnlinePwd(QStringLiteral("s3cret"));
    }

    QSharedPointer<vl::core::BackupActionController> engine;
    QSharedPointer<vl::model::BackupProfileModel> profile;
    QSharedPointer<OnlineBackupController> online;
    // Entries are "online", "offline", "logout", "refused", "result:<text>" or
    // "space:<used>/<total>". Tests clear the list after their preparation so that signals from
    // the setters do not count.
    QStringList seen;
};

// One row per engine answer to a login or an account creation. Only an accepted login saves the
// profile, and only one that also brings a password ends logged in; creating an account does
// neither.
TEST_F(OnlineController, AccountAnswers)
{
    struct Case {
        const char* name;
        QString event;
        // The trailing underscore is needed because Qt defines `signals` as a macro.
        QStringList signals_;
        const char* message; // null: none
        bool saved;
        bool loggedIn;
        // Defaults to true so that only the row about the absent service has to spell it out.
        bool serviceThere = true;
    };
    // %1 takes the status and %2 any further XML. Both are filled by one arg() call, so a percent
    // sign inside the inserted text would not be taken for another placeholder.
    const QString credential = QStringLiteral("<event type=\"online_set_credential_end_event\"><status>%1</status>%2</event>");
    const QString created
        = QStringLiteral("<event type=\"create_online_account_end_event\"><status>%1</status>%2</event>");
    // Also used by the "account full" row: that answer carries a complete login and password, yet
    // the row expects nobody logged in and nothing saved, so the status decides and not the
    // presence of the account data.
    const QString account = QStringLiteral("<online login=\"me@example.org\" password=\"s3cret\" onlineBackupAuto=\"true\" "
                                           "usedOnlineSpace=\"10\" totalOnlineSpace=\"100\"/>");
    // A failed creation is told apart by its error code: 6 gives the address-taken text, 1 the
    // service-unavailable text, while 7 and a missing code share the general failure. An empty
    // creation status is passed on as it is, giving "result:" with nothing after it.
    const Case cases[] = {
        { "login accepted", credential.arg("SUCCESS", account), { "online" }, nullptr, true, true },
        { "login accepted without a password", credential.arg("SUCCESS", "<online login=\"me@example.org\"/>"),
            { "offline" }, nullptr, true, false },
        { "account full", credential.arg("ACCOUNT_FULL", account), { "result:ACCOUNT_FULL" },
            "QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED", false, false },
        { "account expired", credential.arg("ACCOUNT_EXPIRED", ""), { "result:ACCOUNT_EXPIRED" },
            "QT_BACKUP_BCKP_ONLINE_POPUP_ACCOUNT_EXPIRED", false, false },
        { "login refused", credential.arg("BAD_PASSWORD", ""), { QString("result:") + kLoginError }, nullptr, false,
            false },
        { "login answer without status", QStringLiteral("<event type=\"online_set_credential_end_event\"/>"),
            { QString("result:") + kLoginError }, nullptr, false, false },
        { "address taken", created.arg("FAILED", "<errorCode>6</errorCode>"),
            { "result:QT_BACKUP_BCKP_ONLINE_EMAIL_ALREADY_EXIST" }, nullptr, false, false },
        { "creation failed", created.arg("FAILED", "<errorCode>7</errorCode>"),
            { "result:QT_BACKUP_BCKP_ONLINE_CREATION_FAILED" }, nullptr, false, false },
        { "creation failed without code", created.arg("FAILED", ""),
            { "result:QT_BACKUP_BCKP_ONLINE_CREATION_FAILED" }, nullptr, false, false },
        // Without the service no account can be made: the person is told why.
        { "no online service", created.arg("FAILED", "<errorCode>1</errorCode>"),
            { "result:QT_BACKUP_BCKP_ONLINE_SERVICE_UNAVAILABLE" }, nullptr, false, false, false },
        { "account created", created.arg("SUCCESS", ""), { "result:SUCCESS" }, nullptr, false, false },
        { "creation with an empty status", created.arg("", ""), { "result:" }, nullptr, false, false },
        { "begin events", QStringLiteral("<event type=\"online_set_credential_begin_event\"/>"), {}, nullptr, false,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one profile and one controller, so recorded signals, messages, journal
        // and login are reset first. Without that, the accepted login of the first row would make
        // later rows look logged in.
        seen.clear();
        windows->messages.clear();
        vlBackupControl_ClearJournal();
        profile->setOnlineLogin(QString());
        profile->setOnlinePwd(QString());
        vlBackupControl_SetOnlineSupported(c.serviceThere ? 1 : 0);
        engineReports(c.event);
        QStringList expected;
        for (const auto& signal : c.signals_)
            expected << signal;
        // The space shown changes with an accepted login only.
        seen.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("space:")); });
        // The comparison is exact in content and order, so an extra signal fails the row too; the
        // begin event expects an empty list.
        EXPECT_EQ(seen, expected);
        // An ASSERT because at(0) below needs an entry. A failure here leaves the whole test, so
        // the remaining rows do not run.
        ASSERT_EQ(windows->messages.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(windows->messages.at(0).key, QLatin1String(c.message));
            EXPECT_EQ(windows->messages.at(0).type, IMessageDialog::ERROR_MESSAGE);
            EXPECT_EQ(windows->messages.at(0).buttons, IMessageDialog::OK_BUTTON);
        }
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), c.saved ? 1u : 0u);
        // The controller and the profile are asked separately, as both must give the same answer
        // about the login.
        EXPECT_EQ(online->getIsLogged(), c.loggedIn);
        EXPECT_EQ(profile->isOnlineLogged(), c.loggedIn);
    }
}

TEST_F(OnlineController, AcceptedLoginFillsTheProfileAndSelectsTheOnlineRulesFirst)
{
    online->setAdvancedSetting(true);
    // Records the moment the option model reports its options loaded, which makes its place
    // relative to "online" visible in `seen`.
    QObject::connect(profile->getOptionModel().data(), &vl::model::BackupOptionsModel::signal_optionsLoaded,
        online.data(), [this] { seen << QStringLiteral("online rules"); });
    // One answer carries both the account and a sync rule for the online location, so rules and
    // login state are updated from the same event.
    engineReports(QStringLiteral(
        "<event type=\"online_set_credential_end_event\"><status>SUCCESS</status>"
        "<online login=\"me@example.org\" password=\"s3cret\" onlineBackupAuto=\"true\" providerID=\"p\" "
        "usedOnlineSpace=\"10\" totalOnlineSpace=\"100\"/>"
        "<syncRule type=\"file\" location=\"online\"/></event>"));
    // The rules must be loaded before the online state is announced, so that whoever reacts to
    // "online" already finds them in the option model.
    EXPECT_EQ(seen, QStringList({ "online rules", "online" }));
    EXPECT_EQ(online->getLoggedAccount(), QLatin1String("me@example.org"));
    EXPECT_EQ(profile->getTotalOnlineSpace(), QLatin1String("100"));
    EXPECT_TRUE(profile->isAutoOnlineBackup());
}

// Events of a running online backup, each starting from a logged-in profile. The three error codes
// drop the password and save the profile, plain progress changes neither, and the end of a run
// saves while keeping the login.
TEST_F(OnlineController, OnlineBackupEvents)
{
    struct Case {
        const char* name;
        QString event;
        QStringList signals_;
        const char* message;
        bool saved;
        bool passwordKept;
    };
    // Code 9 means a full account and 8 an expired one: both go "offline", report a result and
    // open a message. Code 3 opens no message and gives "offline", "logout", "refused" instead.
    // The space row expects a single "space:5/50", so two new figures cause one signal.
    const Case cases[] = {
        { "space", "<event type=\"online_backup_info\"><usedOnlineSpace>5</usedOnlineSpace>"
                   "<totalOnlineSpace>50</totalOnlineSpace></event>",
            { "space:5/50" }, nullptr, false, true },
        { "space without figures", "<event type=\"online_backup_info\"/>", {}, nullptr, false, true },
        { "begin", "<event type=\"online_backup_begin\"/>", {}, nullptr, false, true },
        { "end", "<event type=\"online_backup_end\"/>", {}, nullptr, true, true },
        { "account full", "<event type=\"online_backup_error\"><error><code>9</code></error></event>",
            { "offline", "result:ACCOUNT_FULL" }, "QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED", true, false },
        { "account expired", "<event type=\"online_backup_error\"><error><code>8</code></error></event>",
            { "offline", "result:ACCOUNT_EXPIRED" }, "QT_BACKUP_BCKP_ONLINE_POPUP_ACCOUNT_EXPIRED", true, false },
        // The service no longer takes the sign-in: the person signs in again
        // under the same address, told why by the account form.
        { "sign-in refused", "<event type=\"online_backup_error\"><error><code>3</code></error></event>",
            { "offline", "logout", "refused" }, nullptr, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each row because the error rows clear the password. The used space starts
        // from "1", so the space row's 5 is a real change, and `seen` is cleared only after these
        // setters.
        logIn();
        profile->setUsedOnlineSpace(QStringLiteral("1"));
        seen.clear();
        windows->messages.clear();
        vlBackupControl_ClearJournal();
        engineReports(c.event);
        QStringList expected;
        for (const auto& signal : c.signals_)
            expected << signal;
        EXPECT_EQ(seen, expected);
        ASSERT_EQ(windows->messages.size(), c.message ? 1 : 0);
        if (c.message)
            EXPECT_EQ(windows->messages.at(0).key, QLatin1String(c.message));
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), c.saved ? 1u : 0u);
        EXPECT_EQ(profile->isOnlineLogged(), c.passwordKept);
        EXPECT_EQ(profile->getOnlineLogin(), QLatin1String("me@example.org")); // the login stays
        // The refused address is empty unless this row was refused. The refusal outlives its own
        // event, so the refused row stands last; rows placed after it could still see the address.
        EXPECT_EQ(online->signInRefusedFor(), seen.contains("refused") ? QString("me@example.org") : QString());
    }
}

// The refusal is told until the person signs in again or signs out.
TEST_F(OnlineController, RefusedSignInLastsUntilTheNextSignInOrLogOut)
{
    const QString refused = "<event type=\"online_backup_error\"><error><code>3</code></error></event>";
    logIn();
    engineReports(refused);
    EXPECT_EQ(online->signInRefusedFor(), QLatin1String("me@example.org"));
    // An accepted login with a new password logs the profile in again and ends the refusal. It
    // also provides the logged-in state that the second refusal below starts from.
    engineReports("<event type=\"online_set_credential_end_event\"><status>SUCCESS</status>"
                  "<online login=\"me@example.org\" password=\"token\"/></event>");
    EXPECT_TRUE(profile->isOnlineLogged());
    EXPECT_TRUE(online->signInRefusedFor().isEmpty());

    engineReports(refused);
    EXPECT_FALSE(online->signInRefusedFor().isEmpty());
    online->logout();
    EXPECT_TRUE(online->signInRefusedFor().isEmpty());

    // Without an address there is nobody to sign in again: the login error as before.
    profile->setOnlineLogin(QString());
    // Drops the signals of the earlier steps, so the last check sees those of the refusal without
    // an address only: "offline" and the login error, with neither "logout" nor "refused".
    seen.clear();
    engineReports(refused);
    EXPECT_TRUE(online->signInRefusedFor().isEmpty());
    EXPECT_EQ(seen, QStringList({ "offline", QString("result:") + kLoginError }));
}

// A progress report without the space figures must not blank the space shown.
TEST_F(OnlineController, ReportWithoutSpaceFiguresKeepsTheLastOnes)
{
    logIn();
    // Gives the known figures 5 and 50 that both reports below must leave untouched.
    engineReports(QStringLiteral("<event type=\"online_backup_info\"><usedOnlineSpace>5</usedOnlineSpace>"
                                 "<totalOnlineSpace>50</totalOnlineSpace></event>"));
    // The first report is empty and the second holds another figure, so the space must survive
    // both a bare event and one that carries unrelated data.
    for (const char* report : { "<event type=\"online_backup_info\"/>",
             "<event type=\"online_backup_info\"><bytesCompleted>10</bytesCompleted></event>" }) {
        SCOPED_TRACE(report);
        engineReports(QString::fromLatin1(report));
        EXPECT_EQ(profile->getUsedOnlineSpace(), QStringLiteral("5"));
        EXPECT_EQ(profile->getTotalOnlineSpace(), QStringLiteral("50"));
    }
}

TEST_F(OnlineController, LogoutClearsTheAccountStopsTheRunThenTellsTheViews)
{
    vlBackupControl_SetOnlineSupported(1);
    logIn();
    // A total other than zero makes the reset to "space:0/0" a visible change.
    profile->setTotalOnlineSpace(QStringLiteral("100"));
    seen.clear();
    vlBackupControl_ClearJournal();
    online->logout();
    // The space is zeroed first, then the state goes offline, and "logout" comes last, when views
    // reacting to it already find the account cleared.
    EXPECT_EQ(seen, QStringList({ "space:0/0", "offline", "logout" }));
    EXPECT_FALSE(online->getIsLogged());
    EXPECT_FALSE(profile->isOnlineLogged());
    // Keeps only the stop and save calls, in journal order, each with the first six characters of
    // its first argument. "online" has exactly six, so the stop call reads
    // "vlBackup_StopSync(online)", while the long save argument shrinks to a short prefix.
    std::vector<std::string> order;
    for (const auto& call : vl::engine::control::journal())
        if (call.function == "vlBackup_StopSync" || call.function == "vlBackup_UpdateCurrentProfile")
            order.push_back(call.function + "(" + journalArgument(call, 0).left(6).toStdString() + ")");
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order.at(0), "vlBackup_StopSync(online)");
    // rfind with position 0 is a starts-with test: it returns 0 only if the text begins with the
    // function name. The saved content does not matter here, just that the save follows the stop.
    EXPECT_EQ(order.at(1).rfind("vlBackup_UpdateCurrentProfile", 0), 0u);
}

// A forced run skips the internet and automatic conditions but still needs an engine with online
// storage, a profile of this computer and a login. An unforced run needs all five.
TEST_F(OnlineController, OnlineRunGate)
{
    struct Case {
        const char* name;
        bool supported;
        bool ownComputer;
        bool loggedIn;
        bool internet;
        bool automatic;
        bool forced;
        bool starts;
    };
    // The last three rows are forced, with internet and automatic on, and each lacks one of the
    // remaining conditions, so that one alone must hold the run back.
    const Case cases[] = {
        { "forced on the own computer", true, true, true, false, false, true, true },
        // The internet notice stays once given: the case without it comes first.
        { "automatic before any internet notice", true, true, true, false, true, false, false },
        { "automatic with internet", true, true, true, true, true, false, true },
        { "not automatic", true, true, true, true, false, false, false },
        { "logged out", true, true, false, true, true, true, false },
        { "another computer's profile, forced", true, false, true, true, true, true, false },
        { "engine without online storage", false, true, true, true, true, true, false },
    };
    vl::controller::AppController application; // hands the internet notice on
    // The notice is sent once, at the third row; later rows with internet set rely on it still
    // being in effect. Adding a row without internet after that point would not test its absence.
    bool internetSent = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_ClearJournal();
        vlBackupControl_SetOnlineSupported(c.supported ? 1 : 0);
        profile->setHostId(c.ownComputer ? QStringLiteral("pc-1") : QStringLiteral("pc-2"));
        profile->setOnlineLogin(QStringLiteral("me@example.org"));
        profile->setOnlinePwd(c.loggedIn ? QStringLiteral("s3cret") : QString());
        profile->setAutoOnlineBackup(c.automatic);
        if (c.internet && !internetSent) {
            engineReports(QStringLiteral("<event type=\"internet_connection_status\"><internet status=\"active\"/></event>"));
            internetSent = true;
        }
        EXPECT_EQ(online->isVisitPc(), !c.ownComputer);
        // The request goes through the engine controller, so the journal shows whether a start
        // call really reached the engine and not just what the online controller answered.
        engine->startOnlineBackupRequest(c.forced);
        const auto started = vl::engine::control::callsOf("vlBackup_StartSync");
        ASSERT_EQ(started.size(), c.starts ? 1u : 0u);
        if (c.starts)
            EXPECT_EQ(journalArgument(started.at(0), 0), QLatin1String("online"));
    }
}

// The whole way of the automatic online backup: the engine of a machine
// that reaches the online service tells so at its start, and opening a
// profile signed in with the automatic online backup on starts the online
// run by itself.
TEST_F(OnlineController, AutomaticOnlineBackupStartsByItselfOnAConnectedMachine)
{
    // Home and drive are separate folders below the fixture's own, so the engine works on the
    // single document written here.
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString drive = folder.filePath(QStringLiteral("drive"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/docs")));
    ASSERT_TRUE(QDir().mkpath(drive));
    QFile file(home + QStringLiteral("/docs/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sent by itself");
    file.close();
    vlBackupControl_SetTreeFolders(wide(home).c_str(), wide(drive).c_str());
    vlBackupControl_SetOnlineSupported(1);

    // An earlier session: the profile signed in, its documents chosen for the
    // online backup, which runs automatically.
    vlBackup_OnlineCreateAccount(L"me@example.org", L"s3cret", L"0", L"en_US");
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    vlBackup_OnlineSetCredential(L"me@example.org", L"s3cret");
    // Signed in by a job of the engine's own, after the account's making.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    // The sign-in event carries a hexadecimal token as the password, which the pattern picks out;
    // the typed "s3cret" would not match it. The token is what goes into the stored profile below.
    const QRegularExpressionMatch token
        = QRegularExpression(QStringLiteral("password=\"([0-9a-f]+)\"")).match(QString::fromStdWString(vlBackup_GetEvents(250)));
    ASSERT_TRUE(token.hasMatch());
    QDomDocument stored;
    ASSERT_TRUE(stored.setContent(QString::fromStdWString(vlBackup_ReadProfile(L"Home"))));
    // The account is added to the stored profile as XML attributes, including onlineBackupAuto,
    // which is the setting the later automatic start depends on.
    QDomElement account = stored.createElement(QStringLiteral("online"));
    account.setAttribute(QStringLiteral("login"), QStringLiteral("me@example.org"));
    account.setAttribute(QStringLiteral("password"), token.captured(1));
    account.setAttribute(QStringLiteral("onlineBackupAuto"), QStringLiteral("true"));
    stored.documentElement().firstChildElement(QStringLiteral("profileinfo")).appendChild(account);
    // The rule is parsed in a document of its own and names the docs folder as its target, so the
    // file written above falls under the online backup.
    QDomDocument rule;
    ASSERT_TRUE(rule.setContent(QStringLiteral("<syncRule type=\"FILE\" location=\"ONLINE\"><targets><target>%1/docs"
                                               "</target></targets><filters/></syncRule>")
                                    .arg(home)));
    QDomElement options = stored.documentElement().firstChildElement(QStringLiteral("options"));
    QDomElement rules = options.firstChildElement(QStringLiteral("syncRules"));
    // A profile without rules yields a null element, and appending to that would do nothing, so
    // the list is created first.
    if (rules.isNull())
        rules = options.appendChild(stored.createElement(QStringLiteral("syncRules"))).toElement();
    // The rule belongs to another document, so a deep copy is imported before it is appended.
    rules.appendChild(stored.importNode(rule.documentElement(), true));
    ASSERT_EQ(QString::fromStdWString(vlBackup_UpdateCurrentProfile(stored.toString(-1).toStdWString().c_str())),
        QStringLiteral("<result><status>SUCCESS</status></result>"));
    // Logging off and draining the queue ends the earlier session, so none of its events reach the
    // controllers when the program polls.
    vlBackup_LogOffCurrentProfile();
    vlBackup_GetEvents(250);

    // The program starts the engine, and the person opens the profile.
    vl::controller::AppController application;
    // The application object already exists at this point, so the internet notice among the start
    // events has someone to hand it on when the poll delivers them.
    engine->startEngine(drive);
    engine->slot_pollerTimer();
    // Cleared after the start and before the profile is opened, so the single start call found
    // below comes from opening the profile. The test itself requests no backup.
    vlBackupControl_ClearJournal();
    ASSERT_TRUE(engine->setCurrentProfile(QStringLiteral("Home"), QStringLiteral("pw")));
    engine->slot_pollerTimer();

    const auto started = vl::engine::control::callsOf("vlBackup_StartSync");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(journalArgument(started.at(0), 0), QLatin1String("online"));
    // The run is waited for because the file can be checked only once the engine's work is done.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    const QString sent = folder.filePath(QStringLiteral("engine/online/")
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("me@example.org"), QByteArray(), "."))
        + QStringLiteral("/files") + home + QStringLiteral("/docs/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(sent)) << sent.toStdString();
}

// A notice that says "inactive" must count like having had no notice: the automatic run is held
// back, whereas a forced one is still allowed.
TEST_F(OnlineController, InactiveInternetNoticeKeepsTheAutomaticRunBack)
{
    vl::controller::AppController application;
    logIn();
    profile->setAutoOnlineBackup(true);
    vlBackupControl_SetOnlineSupported(1);
    engineReports(QStringLiteral("<event type=\"internet_connection_status\"><internet status=\"inactive\"/></event>"));
    EXPECT_FALSE(online->readyForOnlineBackup(false));
    EXPECT_TRUE(online->readyForOnlineBackup(true));
}

// With no profile in the login model, events, the log-out and the readiness question must all cope
// with its absence: nothing is saved, no account is reported, and even a forced backup is not
// ready.
TEST_F(OnlineController, WithoutALoggedInBackupProfileNothingHappens)
{
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
    engineReports(QStringLiteral("<event type=\"online_set_credential_end_event\"><status>SUCCESS</status>"
                                 "<online login=\"a\" password=\"b\"/></event>"));
    engineReports(QStringLiteral("<event type=\"online_backup_info\"><usedOnlineSpace>5</usedOnlineSpace></event>"));
    online->logout();
    EXPECT_FALSE(online->readyForOnlineBackup(true));
    EXPECT_TRUE(online->getLoggedAccount().isEmpty());
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), 0u);
}

} // namespace
