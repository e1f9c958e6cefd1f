// The first windows: each shows the product's name and a real message from
// the engine's catalogue, and reports its closing once, however it closes;
// what a window shows only later is made then, in the language of the moment.

#include "EngineFixture.h"
#include "TestBranding.h"
#include "controller/ILoginWindow.h"
#include "controller/IWindowFactory.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/IActionController.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "controller/IMessageDialog.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "vlBackup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using vl::branding::IBranding;

// Asks the engine's own catalogue, so an expected text follows whatever the catalogue holds at
// that moment instead of a wording fixed here.
QString translated(const char* key)
{
    // The wide string is a temporary that lives until the whole expression ends, so its pointer
    // stays valid through the call.
    return QString::fromWCharArray(vlAPP_Translate(QString::fromLatin1(key).toStdWString().c_str()));
}

// googletest makes a new fixture object for each test, so a product line set by one test is not
// carried over in these members.
class StartupWindows : public vl::test::EngineFixture
{
protected:
    void SetUp() override
    {
        // The override replaces the base's SetUp, so the engine part is only prepared because it
        // is called here.
        EngineFixture::SetUp();
        branding = vl::test::installTestBranding();
    }
    // The tests switch the product line through this object while the factory is already in use.
    QSharedPointer<vl::test::TestBranding> branding;
    vl::view::AppWindowFactory factory;
};

TEST_F(StartupWindows, EachLineGetsItsWizardWithRealTexts)
{
    // One row for each product line with a wizard: the class expected and one label whose text
    // must come from the catalogue.
    struct Case {
        const char* name;
        IBranding::ProductLine line;
        const char* className;
        const char* labelName;
        const char* messageKey;
    };
    const Case cases[] = {
        { "backup", IBranding::PRODUCT_LINE_BACKUP, "vl::view::BackupSetupWindow", "text_step_welcome",
            "QT_BACKUP_BCKP_SETUP_WELCOME" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the wizard is asked for, as the line has to be known when the window is made.
        branding->line = c.line;
        const auto wizard = factory.createSetupDialog(false, false, nullptr);
        ASSERT_TRUE(wizard);
        // The class is compared by its meta-object name, so the wizard's header is not needed; a
        // subclass with a meta-object of its own would not match.
        EXPECT_STREQ(wizard->metaObject()->className(), c.className);
        EXPECT_EQ(wizard->windowTitle(), translated("PRODUCTNAME"));
        // Two empty texts would compare equal above, so the title must also hold something.
        EXPECT_FALSE(wizard->windowTitle().isEmpty());
        const auto* message = wizard->findChild<QLabel*>(QString::fromLatin1(c.labelName));
        // findChild gives null when no label has this object name; the test stops here before
        // using it.
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), translated(c.messageKey));
        EXPECT_FALSE(message->text().isEmpty());
    }
}

TEST_F(StartupWindows, MainWindowOnlyOnTheBackupLine)
{
    // The main window needs a logged-in backup profile of this computer and the controllers' window factory.
    vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
    const auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setHostId(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId());
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    // The login profile model and the factory instance outlive this test, so both are emptied on
    // every way out of it.
    const auto loggedOut = qScopeGuard([] {
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::controller::IWindowFactory::setInstance({});
    });
    EXPECT_TRUE(factory.createMainWindow(false));
    // The same factory is asked again: it has to go by the line at each call, not by the one it
    // was made under.
    branding->line = IBranding::PRODUCT_LINE_SYNC;
    EXPECT_FALSE(factory.createMainWindow(false));
}

TEST_F(StartupWindows, ClosingReportsOnceWhateverTheWay)
{
    struct Case {
        const char* name;
        IBranding::ProductLine line;
        // Takes the plain widget, so a call to close() and a key press run through the same loop.
        std::function<void(QWidget*)> close;
        // Signals expected from one attempt: close() gives 1, while Escape gives 0 because the
        // wizard does not take it as closing.
        int reported;
        // The backup wizard leaves closing to the application controller.
        bool staysOpen;
    };
    const auto close = [](QWidget* window) { window->close(); };
    const auto escape = [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); };
    const Case cases[] = {
        { "backup, close", IBranding::PRODUCT_LINE_BACKUP, close, 1, true },
        { "backup, escape", IBranding::PRODUCT_LINE_BACKUP, escape, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branding->line = c.line;
        const auto wizard = factory.createSetupDialog(false, false, nullptr);
        wizard->show();
        // Connected just before the attempt, so only signals from that attempt are counted.
        QSignalSpy closed(wizard.data(), SIGNAL(signal_windowClosed()));
        c.close(wizard.data());
        EXPECT_EQ(closed.count(), c.reported);
        EXPECT_EQ(wizard->isVisible(), c.staysOpen);
        // The wizard is still open at this point; hide() takes it off the screen without another
        // close event before the next row.
        wizard->hide();
    }
}

TEST_F(StartupWindows, LoginWindowRunsItsControllerOnlyWhenStarted)
{
    const auto login = factory.createLoginWindow(nullptr);
    // No chooser yet: together with the same search after the start, this shows that startLogin()
    // brings it in.
    EXPECT_EQ(login->widget()->findChild<QLabel*>(QStringLiteral("chooseYourProfile")), nullptr);
    // Connected before the start, so a login that finished within startLogin() would be counted
    // too.
    QSignalSpy done(login->widget(), SIGNAL(signal_loginDone()));
    login->startLogin();
    EXPECT_FALSE(login->isSilentMode());
    EXPECT_EQ(done.count(), 0);
    // The chooser is installed once the login sequence asks for it.
    const auto* title = login->widget()->findChild<QLabel*>(QStringLiteral("chooseYourProfile"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), translated("QT_BACKUP_BCKP_PROFILE_CHOOSE_PROFILE"));
}

// The login window's please-wait overlay is made when the login first waits,
// not with the window: it speaks the language of the moment (changed in the
// chooser before, as selecting a profile does), follows a later change, and
// the login's end takes it down again.
TEST_F(StartupWindows, LoginOverlayBuiltLateSpeaksTheLanguageChosenBeforeAndFollowsIt)
{
    // Only overlays made by this test count: an earlier test of the same
    // program may leave one of its own behind.
    QList<QWidget*> before = QApplication::topLevelWidgets();
    // Hidden windows are in topLevelWidgets() as well, so an overlay is found whether or not it
    // shows. The list is built anew at each call.
    const auto overlays = [&before] {
        QList<vl::view::PleaseWaitDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* overlay = qobject_cast<vl::view::PleaseWaitDialog*>(widget); overlay && !before.contains(widget))
                found << overlay;
        return found;
    };
    // Declared before the guard and the login window, so it is removed last, after the engine
    // working in it has been torn down.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    vlBackupControl_SetDataFolder(folder.path().toStdWString().c_str());
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"secret1", L""), L"SUCCESS");
    const auto engine = vl::core::ActionControllerLazyFactory::getActionController(IBranding::PRODUCT_LINE_CURRENT);
    engine->setupEngine();
    // Runs after the login window's handle is gone, as that is declared later, and clears the
    // profile and typed password that later tests would otherwise find.
    const auto stopped = qScopeGuard([engine] {
        engine->tearDownEngine();
        vl::core::ActionControllerLazyFactory::release();
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::model::ModelLazyFactory::getLoginProfileModel()->setTypedPassword(QString());
    });
    const auto login = factory.createLoginWindow(nullptr);
    QWidget* window = login->widget();
    login->startLogin();
    window->show();
    // Showing the chooser needs no wait, so no overlay may exist yet.
    EXPECT_TRUE(overlays().isEmpty());

    auto* chooser = window->findChild<QWidget*>(QStringLiteral("ChooseProfileCarouselWidget"));
    ASSERT_NE(chooser, nullptr);
    // The new text is stored first and the signal sent second, so whoever reads the catalogue on
    // the signal finds the new wording. The signal is invoked by name, without the chooser's
    // class.
    const auto changeLanguage = [chooser](const wchar_t* wait) {
        vlBackupControl_SetTranslation(L"QT_SYNC_IHM_PLEASE_WAIT_GENERAL", wait);
        QMetaObject::invokeMethod(chooser, "signal_languageChanged");
    };
    // No overlay is there to hear this signal; the text can reach it only by being read when the
    // overlay is made.
    changeLanguage(L"Veuillez patienter");

    // A wrong password: the login waits for the engine, then says so.
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    auto* error = window->findChild<QLabel*>(QStringLiteral("labelPasswordError"));
    ASSERT_TRUE(password && error);
    QTest::keyClicks(password, QStringLiteral("wrong"));
    window->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop turning so that the engine's answer can arrive; the limit ends a
    // login that never answers.
    while (!error->isVisible() && clock.elapsed() < 120000)
        QTest::qWait(5);
    ASSERT_TRUE(error->isVisible()) << "waited for the wrong password's message";
    // Counted although already hidden again: the wait made exactly one.
    ASSERT_EQ(overlays().size(), 1);
    vl::view::PleaseWaitDialog* overlay = overlays().first();
    EXPECT_FALSE(overlay->isVisible());
    const auto* waitText = overlay->findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"));
    ASSERT_NE(waitText, nullptr);
    EXPECT_EQ(waitText->text(), QStringLiteral("Veuillez patienter"));

    changeLanguage(L"Bitte warten");
    EXPECT_EQ(waitText->text(), QStringLiteral("Bitte warten"));
    // Still one: the existing overlay changed its text, and no second one was made for the new
    // language.
    EXPECT_EQ(overlays().size(), 1);
    window->hide();
}

TEST_F(StartupWindows, MessageBoxIsTheBrandedOneWithTheTranslationOfItsKey)
{
    const auto box = factory.createMessageDialog(nullptr);
    // The factory hands out the interface; the cast proves which dialog is behind it and gives the
    // widget whose children are searched.
    auto* widget = dynamic_cast<vl::view::MessageDialog*>(box.data());
    ASSERT_NE(widget, nullptr);
    box->setInfo(QStringLiteral("BCKP_UPDATE_LATEST_VERSION"));
    box->setOKCancelButton(vl::controller::IMessageDialog::OK_BUTTON);
    const auto* info = widget->findChild<QLabel*>(QStringLiteral("info"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), translated("BCKP_UPDATE_LATEST_VERSION"));
    const auto* ok = widget->findChild<QAbstractButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    // The box has not been shown, so isVisible() would be false for both buttons; isHidden() tells
    // the one switched off from the one merely waiting for its window.
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(widget->findChild<QAbstractButton*>(QStringLiteral("rejectButton"))->isHidden());
    EXPECT_EQ(ok->text(), translated("QT_SYNC_IHM_DIALOG_OK"));

    // OK answers 1, as the controllers read it.
    QTimer::singleShot(0, ok, [ok] { const_cast<QAbstractButton*>(ok)->click(); });
    // exec() blocks in an event loop of its own, so the click had to be queued beforehand; the
    // zero timer fires once that loop runs.
    EXPECT_EQ(box->exec(), 1);
}

} // namespace
