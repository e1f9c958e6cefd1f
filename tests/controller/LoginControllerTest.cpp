// The login controller: automatic and interactive logins on both product
// lines, and its answers to the engine's results 7, 28 and 38.

#include "ControllerFixture.h"
#include "TestBranding.h"
#include "controller/LoginController.h"
#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "vlBackup.h"
#include "vlSettings.h"

#include <QSignalSpy>

namespace {

using vl::branding::IBranding;
using vl::controller::LoginController;
using vl::core::VlApplication;

// Calls come in a fixed order: prepare() sets the product line, the command line and the engine's
// profile, makeController() attaches the spies, and intialize() then runs the login on what it
// finds.
class Login : public vl::test::ControllerFixture
{
protected:
    void prepare(IBranding::ProductLine line, bool automatic)
    {
        branding = vl::test::installTestBranding();
        branding->line = line;
        QStringList arguments { QStringLiteral("VelmoraBackup") };
        // An automatic login gets both the profile name and its password from the command line.
        if (automatic)
            arguments << QStringLiteral("--profile=Home") << QStringLiteral("--pwd=secret1");
        VlApplication::commandLine.parse(arguments);
        // Both lines must know a profile named Home before the login looks for it. The backup
        // engine gets a real one, while the sync side gets a queued profile list that names it.
        if (line == IBranding::PRODUCT_LINE_BACKUP) {
            ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
        } else {
            vlSyncControl_QueueApiResult(
                "vlSync_GetProfileList", L"<as_xml><profile><name>Home</name></profile></as_xml>", 1, 0);
        }
    }

    // The spies are attached before intialize() runs, because some signals are emitted inside that
    // call and would otherwise be missed.
    void makeController()
    {
        controller = std::make_unique<LoginController>();
        auto* c = controller.get();
        chooser = std::make_unique<QSignalSpy>(c, &LoginController::signal_openChooseProfile);
        mainScreen = std::make_unique<QSignalSpy>(c, &LoginController::signal_openMainScreen);
        openError = std::make_unique<QSignalSpy>(c, &LoginController::signal_profileOpenError);
        hideWait = std::make_unique<QSignalSpy>(c, &LoginController::signal_hidePleaseWait);
        showWindow = std::make_unique<QSignalSpy>(c, &LoginController::signal_showLoginWindow);
    }

    // Forgets what intialize() emitted, so that later counts belong to the next step alone.
    void clearSpies()
    {
        for (auto* spy : { chooser.get(), mainScreen.get(), openError.get(), hideWait.get(), showWindow.get() })
            spy->clear();
    }

    QSharedPointer<vl::test::TestBranding> branding;
    // Declared before the spies, so it is destroyed after them.
    std::unique_ptr<LoginController> controller;
    std::unique_ptr<QSignalSpy> chooser;
    std::unique_ptr<QSignalSpy> mainScreen;
    std::unique_ptr<QSignalSpy> openError;
    std::unique_ptr<QSignalSpy> hideWait;
    std::unique_ptr<QSignalSpy> showWindow;
};

// One cell of the matrix. The name becomes part of the test's name, where GoogleTest accepts
// letters, digits and underscores.
struct MatrixCase {
    std::string name;
    bool automatic;
    IBranding::ProductLine line;
    vl::core::lastRequestType_t result;
};

// GoogleTest finds this by its name and argument type and prints the case's name in a failure, in
// place of the raw bytes of the struct.
void PrintTo(const MatrixCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the Login fixture, so the matrix and the single tests share the same
// helpers.
class LoginMatrix : public Login, public ::testing::WithParamInterface<MatrixCase>
{ };

// Runs the login up to the point where the engine would answer, then emits the answer itself. The
// checks follow at once, so the controller has to react within the emit and not later from the
// event loop.
TEST_P(LoginMatrix, AnswersTheEngineResult)
{
    const MatrixCase& c = GetParam();
    prepare(c.line, c.automatic);
    makeController();
    controller->intialize();
    EXPECT_EQ(controller->isSilentMode(), c.automatic);
    // Needed because intialize() already emits: the chooser in an interactive login, the main
    // screen in an automatic sync login.
    clearSpies();

    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    emit engine->signal_requestProcessed(c.result, vl::core::RequestResult());

    switch (c.result) {
    case vl::core::REQUEST_LOAD_PROFILE:
        // An automatic sync login has opened the main screen once before the spies were cleared,
        // so for it this is a second signal.
        EXPECT_EQ(mainScreen->count(), 1);
        EXPECT_EQ(openError->count(), 0);
        break;
    case vl::core::REQUEST_WRONG_PASSWORD:
        // Refused while logging in automatically: the overlay goes and the
        // hidden window comes up with its chooser and the failure.
        EXPECT_EQ(chooser->count(), c.automatic ? 1 : 0);
        EXPECT_EQ(showWindow->count(), c.automatic ? 1 : 0);
        // Holds for both kinds of login: a refused automatic one turns interactive, and later
        // failures are then handled as those of a person typing.
        EXPECT_FALSE(controller->isSilentMode());
        EXPECT_EQ(openError->count(), 1);
        EXPECT_EQ(hideWait->count(), 1);
        EXPECT_EQ(mainScreen->count(), 0);
        break;
    // Of the three results in the matrix, the missing options file is what arrives here. It leaves
    // nothing to retry: one error with an OK button, then the program quits.
    default:
        ASSERT_EQ(windows->messages.size(), 1);
        EXPECT_EQ(windows->messages.first().key, QStringLiteral("QT_BCK_ERROR_LOADING_DLL"));
        EXPECT_EQ(windows->messages.first().buttons, vl::controller::IMessageDialog::OK_BUTTON);
        EXPECT_EQ(windows->messages.first().type, vl::controller::IMessageDialog::ERROR_MESSAGE);
        EXPECT_TRUE(VlApplication::isQuitRequested());
        break;
    }
}

// Two ways to log in, two product lines and three results give 12 cases. The names join these
// parts, as in "interactive_sync_" plus the result's number, and so stay unique, as GoogleTest
// requires.
std::vector<MatrixCase> matrix()
{
    std::vector<MatrixCase> cases;
    for (bool automatic : { true, false }) {
        for (auto line : { IBranding::PRODUCT_LINE_BACKUP, IBranding::PRODUCT_LINE_SYNC }) {
            for (auto result : { vl::core::REQUEST_LOAD_PROFILE, vl::core::REQUEST_WRONG_PASSWORD,
                     vl::core::REQUEST_OPTIONS_FILE_MISSING }) {
                cases.push_back({ std::string(automatic ? "automatic" : "interactive")
                        + (line == IBranding::PRODUCT_LINE_BACKUP ? "_backup_" : "_sync_") + std::to_string(int(result)),
                    automatic, line, result });
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix, LoginMatrix, ::testing::ValuesIn(matrix()),
    [](const ::testing::TestParamInfo<MatrixCase>& info) { return info.param.name; });

TEST_F(Login, WithoutProfileOnTheCommandLineTheChooserShows)
{
    prepare(IBranding::PRODUCT_LINE_BACKUP, false);
    makeController();
    controller->intialize();
    EXPECT_EQ(chooser->count(), 1);
    EXPECT_EQ(mainScreen->count(), 0);
    EXPECT_FALSE(controller->isSilentMode());
    // The engine must not be asked to log in before a profile has been chosen.
    EXPECT_EQ(calls("vlBackup_SetCurrentProfile"), 0u);
}

TEST_F(Login, ProfileNamesCompareExactly)
{
    branding = vl::test::installTestBranding();
    VlApplication::commandLine.parse({ QStringLiteral("VelmoraBackup"), QStringLiteral("--profile=Home") });
    // The engine knows "home" while the command line asks for "Home". They differ in case alone,
    // which must count as no match and lead to the chooser.
    ASSERT_STREQ(vlBackup_CreateProfile(L"home", L"secret1", L""), L"SUCCESS");
    makeController();
    controller->intialize();
    EXPECT_EQ(chooser->count(), 1);
    EXPECT_FALSE(controller->isSilentMode());
}

TEST_F(Login, AutomaticBackupLoginOpensTheMainScreenOnceTheEngineLoadsTheProfile)
{
    prepare(IBranding::PRODUCT_LINE_BACKUP, true);
    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    // Here the result comes from the engine itself and is not emitted by the test, so the engine
    // has to be set up first.
    engine->setupEngine();
    makeController();
    controller->intialize();
    EXPECT_TRUE(controller->isSilentMode());
    // Still zero when intialize() returns: the backup line opens its main screen on the engine's
    // later answer, which the wait below lets in.
    EXPECT_EQ(mainScreen->count(), 0);
    EXPECT_TRUE(waitUntil([&] { return mainScreen->count() == 1; }));
    const auto logins = vl::engine::control::callsOf("vlBackup_SetCurrentProfile");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(journalArgument(logins.front(), 0), QStringLiteral("Home"));
}

TEST_F(Login, AutomaticBackupLoginThatCannotStartQuits)
{
    prepare(IBranding::PRODUCT_LINE_BACKUP, true);
    // The login call itself fails here, so the controller has to act inside intialize() without
    // waiting for a result. Unlike a refused password, this ends the program.
    vlBackupControl_QueueAnswer("vlBackup_SetCurrentProfile", L"<error code=\"65719\" criticity=\"MEDIUM\">no</error>");
    makeController();
    controller->intialize();
    ASSERT_EQ(windows->criticals.size(), 1);
    EXPECT_TRUE(VlApplication::isQuitRequested());
    EXPECT_EQ(hideWait->count(), 1);
    EXPECT_EQ(openError->count(), 1);
}

TEST_F(Login, SyncAutomaticLoginOpensTheMainScreenAtOnce)
{
    prepare(IBranding::PRODUCT_LINE_SYNC, true);
    makeController();
    controller->intialize();
    // The sync line does not wait for an engine result: the signal is out before intialize()
    // returns. The password must be in the login model by then.
    EXPECT_EQ(mainScreen->count(), 1);
    EXPECT_EQ(vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile()->getProfilePassword1(),
        QStringLiteral("secret1"));
}

TEST_F(Login, SyncProfileWithoutPasswordIsHandedThePlaceholder)
{
    struct Case {
        const char* name;
        QString password;
        QString expected;
    };
    const Case cases[] = {
        { "no password", QString(), QString::fromLatin1(vl::settings::kSyncEmptyPassword) },
        { "own password", QStringLiteral("mine"), QStringLiteral("mine") },
    };
    // Interactive, so that no login has run before the slot is called by hand.
    prepare(IBranding::PRODUCT_LINE_SYNC, false);
    makeController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = QSharedPointer<vl::model::ProfileModel>::create();
        profile->setProfileName(QStringLiteral("Home"));
        profile->setProfilePassword1(c.password);
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
        mainScreen->clear();
        controller->slot_openProfile();
        EXPECT_EQ(mainScreen->count(), 1);
        // The controller changes the shared profile object itself, so the test sees the replaced
        // password through its own pointer.
        EXPECT_EQ(profile->getProfilePassword1(), c.expected);
    }
}

TEST_F(Login, WrongPasswordAfterTheAutomaticLoginIsInteractive)
{
    prepare(IBranding::PRODUCT_LINE_BACKUP, true);
    makeController();
    controller->intialize();
    // With the automatic policy reset, the same result that brought up the chooser in the matrix
    // must now leave it alone and report just the failure.
    VlApplication::commandLine.resetAutoLoginPolicy();
    clearSpies();
    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    emit engine->signal_requestProcessed(vl::core::REQUEST_WRONG_PASSWORD, vl::core::RequestResult());
    EXPECT_EQ(chooser->count(), 0);
    EXPECT_EQ(openError->count(), 1);
}

// Once the refused automatic login has shown the window, a wrong password
// typed there is the chooser's failure, not the automatic login's quit.
TEST_F(Login, PasswordTypedAfterARefusedAutomaticLoginIsInteractive)
{
    prepare(IBranding::PRODUCT_LINE_BACKUP, true);
    makeController();
    controller->intialize();
    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    emit engine->signal_requestProcessed(vl::core::REQUEST_WRONG_PASSWORD, vl::core::RequestResult());
    // Drops the signals of the first refusal; the counts below start with the typed password.
    clearSpies();

    // The same error makes the program quit in AutomaticBackupLoginThatCannotStartQuits. After a
    // refusal it must end as an ordinary failed attempt, with no critical message.
    vlBackupControl_QueueAnswer("vlBackup_SetCurrentProfile", L"<error code=\"65719\" criticity=\"MEDIUM\">no</error>");
    controller->slot_openProfile();
    EXPECT_TRUE(windows->criticals.isEmpty());
    EXPECT_FALSE(VlApplication::isQuitRequested());
    EXPECT_EQ(hideWait->count(), 1);
    EXPECT_EQ(openError->count(), 1);
    // The engine refuses once more. The window and its chooser are already up, so neither is asked
    // for again, and the failure count goes from one to two.
    emit engine->signal_requestProcessed(vl::core::REQUEST_WRONG_PASSWORD, vl::core::RequestResult());
    EXPECT_EQ(chooser->count(), 0);
    EXPECT_EQ(showWindow->count(), 0);
    EXPECT_EQ(openError->count(), 2);
}

} // namespace
