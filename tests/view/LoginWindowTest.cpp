// The login window: its frame and chooser on each product line, the sync
// line's keypad, the automatic login that keeps it hidden, a wrong password,
// and a chooser opened again.

#include "ViewFixture.h"

#include "core/VlApplication.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/LoginWindow.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/PinCodeDialog.h"
#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using vl::branding::IBranding;
using vl::core::VlApplication;
using vl::view::LoginWindow;
using vl::view::PinCodeDialog;

// Runs the login window with an engine whose data lies in a temporary folder. A test picks the
// product line, makes its profiles with vlBackup calls, sets up the engine where it needs one, and
// then calls startLogin(), which brings up the chooser or begins the automatic login. Widgets are
// found by object name, and what the engine answers later is awaited by polling with waitUntil.
// The command line, the login profile model and the action controller are shared by the whole
// program, so SetUp and TearDown reset them around each test.
class LoginWindowTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so no profile is made without
        // a folder to hold it.
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        // The command line and the model below are static: a profile or password left by an
        // earlier test would otherwise decide what this login window does.
        VlApplication::commandLine.resetAutoLoginPolicy();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::model::ModelLazyFactory::getLoginProfileModel()->setTypedPassword(QString());
    }
    void TearDown() override
    {
        // The engine is reached through the controller, so it is torn down before release(). Both
        // come before the fixture is destroyed, which removes the temporary folder.
        if (const auto engine = actionController())
            engine->tearDownEngine();
        vl::core::ActionControllerLazyFactory::release();
        VlApplication::commandLine.resetAutoLoginPolicy();
        ViewTest::TearDown();
    }

    // Looked up at each call and not kept in a member, so the fixture holds no reference to the
    // controller past release().
    static QSharedPointer<vl::core::IActionController> actionController()
    {
        return vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    }

    // Far above what the sanitizer build on a busy machine takes: a wait ends as soon as its state is there.

    static constexpr int kWaitMs = 120000;

    // qWait() runs the event loop, so timers and queued signals can bring the state about between
    // two looks. The condition is asked once more at the end, so a state reached during the last
    // wait still counts.
    static bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kWaitMs)
            QTest::qWait(5);
        return done();
    }

    // ASSERT cannot be used in a function that returns a value, so a missing widget is recorded by
    // EXPECT and comes back as null; a caller that goes on to use it has to check.
    template <class Widget> static Widget* child(const QWidget& window, const char* name)
    {
        auto* found = window.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Unlike child(), this records no failure when nothing is found, because the backup line is
    // expected to have no keypad.
    static PinCodeDialog* keypadOf(const QWidget& window) { return window.findChild<PinCodeDialog*>(); }

    QTemporaryDir folder;
};

TEST_F(LoginWindowTest, BackupLineFramesTheChooserWithALoginButtonAndNoKeypad)
{
    useBackupLine();
    LoginWindow window(nullptr);
    window.startLogin();
    EXPECT_EQ(keypadOf(window), nullptr);
    ASSERT_NE(child<QWidget>(window, "ChooseProfileCarouselWidget"), nullptr);
    // The window is not shown yet, so isVisible() would be false for its children. isVisibleTo()
    // tells whether the chooser would appear together with the window.
    EXPECT_TRUE(child<QWidget>(window, "ChooseProfileCarouselWidget")->isVisibleTo(&window));
    auto* ok = child<QPushButton>(window, "okButton");
    auto* cancel = child<QPushButton>(window, "rejectButton");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), QStringLiteral("Log in"));
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_TRUE(cancel->text().isEmpty());
    EXPECT_TRUE(child<QWidget>(window, "closeButton")->isHidden());
    const Qt::WindowFlags flags = window.windowFlags();
    for (auto hint : { Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
             Qt::CustomizeWindowHint, Qt::WindowCloseButtonHint })
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));

    QSignalSpy turned(&window, &LoginWindow::signal_changeStateDirection);
    window.show();
    window.move(40, 50);
    // Showing and moving the window give one announcement between them: a move must not repeat it.
    EXPECT_EQ(turned.count(), 1);
    // OK opens the profile but does not close the window.
    ok->click();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(LoginWindowTest, SyncKeypadOpensWithTheWindowFollowsItAndToggles)
{
    // useBackupLine() is not called here, so the line is the fixture's default, the one with the
    // keypad.
    LoginWindow window(nullptr);
    window.startLogin();
    PinCodeDialog* keypad = keypadOf(window);
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->isHidden());
    EXPECT_FALSE(child<QWidget>(window, "frameOkCancelButtons")->isVisibleTo(&window));

    // Its keys already type into the chooser's password field.
    auto* password = child<QLineEdit>(window, "password");
    ASSERT_NE(password, nullptr);
    auto* key = keypad->findChild<QPushButton*>(QStringLiteral("pinButton_1"));
    ASSERT_NE(key, nullptr);
    // click() works on a button that is still hidden. The text is compared with the key's own
    // label, so the test does not depend on which digit the key bears.
    key->click();
    EXPECT_EQ(password->text(), key->text());

    QSignalSpy turned(&window, &LoginWindow::signal_changeStateDirection);
    window.show();
    EXPECT_TRUE(keypad->isVisible());
    ASSERT_EQ(turned.count(), 1);
    // The signal carries false when the keypad is open and true when it is closed, as the steps
    // below pair them.
    EXPECT_FALSE(turned.takeFirst().at(0).toBool());
    // Computed anew at each call, so it follows the window. QRect::right() is left + width - 1: a
    // window at x = 100, 400 wide, has right() 499, so the keypad starts at 501 and one pixel
    // stays free between them.
    const auto besideWindow = [&] {
        const QRect geometry = window.geometry();
        return QPoint(geometry.right() + 2, geometry.top() + 230);
    };
    EXPECT_EQ(keypad->geometry().topLeft(), besideWindow());

    window.move(window.pos() + QPoint(30, 20));
    EXPECT_EQ(keypad->geometry().topLeft(), besideWindow());

    auto* arrow = child<QPushButton>(window, "flecheButton");
    ASSERT_NE(arrow, nullptr);
    // The keypad is open at this point, so three clicks on the arrow close it, open it and close
    // it again.
    const struct {
        bool visible;
        bool closed;
    } steps[] = { { false, true }, { true, false }, { false, true } };
    for (const auto& step : steps) {
        arrow->click();
        EXPECT_EQ(keypad->isVisible(), step.visible);
        // takeFirst() below empties the spy, so a count of 1 means that this click alone sent one
        // signal.
        ASSERT_EQ(turned.count(), 1);
        EXPECT_EQ(turned.takeFirst().at(0).toBool(), step.closed);
    }
    // The third click has already closed the keypad; hiding the window must not bring it back.
    window.hide();
    EXPECT_FALSE(keypad->isVisible());
}

TEST_F(LoginWindowTest, AutomaticLoginKeepsTheWindowSilentWithoutAChooser)
{
    struct Case {
        const char* name;
        const char* profile;
        bool silent;
    };
    // Just the profile "Home" exists, and both command lines give the same password, so the
    // profile name alone makes the difference between the cases.
    const Case cases[] = { { "profile found", "--profile=Home", true }, { "unknown profile", "--profile=Other", false } };
    useBackupLine();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The command line is parsed before the window is built and started, so that startLogin()
        // finds the automatic login in place.
        VlApplication::commandLine.parse(
            { QStringLiteral("VelmoraBackup"), QLatin1String(c.profile), QStringLiteral("--pwd=secret1") });
        LoginWindow window(nullptr);
        window.startLogin();
        EXPECT_EQ(window.isSilentMode(), c.silent);
        const auto* chooser = window.findChild<QWidget*>(QStringLiteral("ChooseProfileCarouselWidget"));
        // Existence is checked, not visibility: a silent window must not have built a chooser at
        // all.
        EXPECT_EQ(chooser != nullptr, !c.silent);
        // An automatic login may have put up the wait overlay; it is taken down before the next
        // case makes its window.
        window.slot_hidePleaseWait();
    }
}

TEST_F(LoginWindowTest, WrongPasswordShowsTheChoosersErrorAndTakesTheOverlayDown)
{
    useBackupLine();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    // The profile is made before the engine is set up and the chooser built, so "Home" is there to
    // be shown by name below.
    actionController()->setupEngine();
    LoginWindow window(nullptr);
    window.startLogin();
    window.show();
    auto* error = child<QLabel>(window, "labelPasswordError");
    auto* password = child<QLineEdit>(window, "passwordField");
    ASSERT_TRUE(error && password);
    EXPECT_EQ(child<QLabel>(window, "nameProfile")->text(), QStringLiteral("Home"));
    EXPECT_FALSE(error->isVisible());

    QTest::keyClicks(password, QStringLiteral("wrong"));
    child<QPushButton>(window, "okButton")->click();
    // The error may come after click() has returned, so the event loop has to run until the label
    // appears.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Wrong password, please try again."));
    // A refused password must stay neither in the field nor in the shared login model, which would
    // carry it into the next try.
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(vl::model::ModelLazyFactory::getLoginProfileModel()->getTypedPassword().isEmpty());
    // With no overlay left the loop has nothing to check and passes, so a deleted overlay counts
    // as well as a hidden one.
    for (const auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(window.isVisible());
}

// With only a profile whose record is cut short, "Log in" opens nothing and
// the notice of that profile says so, with what the person can do instead.
TEST_F(LoginWindowTest, LoginWithOnlyAProfileThatCannotBeOpenedSaysWhy)
{
    useBackupLine();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    QFile account(folder.filePath(QStringLiteral("engine/profiles/Home/account.xml")));
    // resize() needs a file open for writing, and WriteOnly alone would empty it on opening, so
    // ReadWrite is used.
    ASSERT_TRUE(account.open(QIODevice::ReadWrite));
    // Half of the record stays: a file of 400 bytes keeps its first 200, so it begins like a
    // proper record and breaks off in the middle.
    ASSERT_TRUE(account.resize(account.size() / 2));
    account.close();
    actionController()->setupEngine();
    LoginWindow window(nullptr);
    window.startLogin();
    window.show();
    auto* notice = child<QLabel>(window, "unopenedProfiles");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("it is cut short"))) << notice->text().toStdString();
    const QString none = QStringLiteral("No profile was opened: there is no profile here that can be opened.");
    // The sentence must be absent before the click, otherwise the wait below would succeed without
    // the click having done anything.
    EXPECT_FALSE(notice->text().contains(none));

    child<QPushButton>(window, "okButton")->click();
    ASSERT_TRUE(waitUntil([&] { return notice->text().contains(none); })) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("make a new profile with the \"New\" button.")))
        << notice->text().toStdString();
    for (const auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(window.isVisible());
}

// A drive whose profiles folder is a link to one elsewhere, on a computer
// that never saw its profile: the login window says the profile there cannot
// be opened and that the link is why, instead of showing no profile at all.
TEST_F(LoginWindowTest, DriveWhoseProfilesFolderIsALinkIsSaid)
{
    useBackupLine();
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const std::wstring root = wide(drive.path());
    // Used twice with the same drive: first to make the profile there, then again after the data
    // folder has been changed.
    const auto startOnTheDrive = [&root] {
        vlAPP_Setup(root.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE");
        vlBackup_Start(root.c_str(), L"VelmoraBackup", L"1", L"1.0");
    };
    startOnTheDrive();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    const QString place = drive.filePath(QStringLiteral("profiles"));
    // Makes sure that the profile really lies on the drive, under the folder that is about to be
    // moved.
    ASSERT_TRUE(QFileInfo(place + QStringLiteral("/Home/account.xml")).isFile());
    const QString outside = folder.filePath(QStringLiteral("elsewhere"));
    // The folder is moved away and a link is left under its old name, so the old path still leads
    // to the profile, but through a link.
    ASSERT_TRUE(QDir().rename(place, outside));
    ASSERT_TRUE(QFile::link(outside, place));
    // Another computer.
    vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("other"))).c_str());
    // The data folder is now one in which this test has made no profile, so "Home" can be known
    // just from the drive.
    startOnTheDrive();
    actionController()->setupEngine();

    LoginWindow window(nullptr);
    window.startLogin();
    window.show();
    auto* notice = child<QLabel>(window, "unopenedProfiles");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Read without the marks where a long path may break; a path too long for
    // its line is read whole in the tool tip.
    QString said = QString(notice->text()).remove(QChar(0x200B));
    // U+2026 is the ellipsis, the mark of a shortened path; the tool tip then has to give the same
    // sentence in full.
    if (said.contains(QChar(0x2026)))
        said = shownTip(notice->toolTip()).remove(QChar(0x200B));
    EXPECT_TRUE(said.contains(QStringLiteral("The profile \"Home\" cannot be opened: the folder ") + place
        + QStringLiteral(" on the drive is a link")))
        << said.toStdString();
    // On a link, remove() deletes the link and not the folder behind it, so the clean-up of the
    // drive no longer meets a link.
    ASSERT_TRUE(QFile::remove(place));
}

TEST_F(LoginWindowTest, ChooserOpenedAgainAsksForTheProfileOnce)
{
    useBackupLine();
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    LoginWindow window(nullptr);
    window.startLogin();
    // A change of profile from the main window opens the chooser again.
    window.slot_openChooseProfile();
    // startLogin() has opened the chooser once, so this is the third opening. If each one added
    // its connections again, the click below would be announced three times.
    window.slot_openChooseProfile();
    QSignalSpy newProfile(&window, &LoginWindow::signal_newProfile);
    child<QPushButton>(window, "newProfileButton")->click();
    EXPECT_EQ(newProfile.count(), 1);

    // Opening the chooser may already have made this call, so the growth of the count is checked
    // and not its value.
    const size_t before = vlBackupControl_CallCount("vlBackup_SetCurrentProfile");
    auto* password = child<QLineEdit>(window, "passwordField");
    QTest::keyClicks(password, QStringLiteral("secret1"));
    QTest::keyClick(password, Qt::Key_Return);
    // Read without a wait, as the engine is called while the Return key is still being handled.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_SetCurrentProfile"), before + 1);
    window.slot_hidePleaseWait();
}

TEST_F(LoginWindowTest, LanguageChangeRetranslatesTheButtonOnlyWhileTheChooserShows)
{
    useBackupLine();
    LoginWindow window(nullptr);
    window.startLogin();
    auto* ok = child<QPushButton>(window, "okButton");
    setText("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN", QStringLiteral("Anmelden"));
    // The new text is already in place, but the chooser is not on screen, so the button keeps the
    // old one.
    window.slot_localize();
    EXPECT_EQ(ok->text(), QStringLiteral("Log in"));
    window.show();
    // The call made while the window was hidden left the button alone, so the slot has to be
    // called again once the window shows.
    window.slot_localize();
    EXPECT_EQ(ok->text(), QStringLiteral("Anmelden"));
}

} // namespace
