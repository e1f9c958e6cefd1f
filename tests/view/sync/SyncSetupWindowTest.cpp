/*
 * Drives the whole setup wizard as a user and its controller would: steps, buttons, questions,
 * language, wait overlay and the final run. A counting subclass records calls to the window's
 * slots and forwards them, so tests can check both the effect and how often a signal arrived.
 * Answers to blocking questions are armed with whenModal before the action that raises them.
 * Language, login profile and run model are reached through shared accessors, so the fixture
 * resets the first two after a test. The quit request outlives its test, which is why the test
 * that closes the program comes last among the window tests.
 */
#include "StandInDrives.h"
#include "SyncViewFixture.h"
#include "TrayIconShown.h"

#include "controller/SyncSetupController.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncStartModel.h"
#include "core/VlApplication.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/EmailOptionsWidget.h"
#include "view/sync/ExchangeSettingsWidget.h"
#include "view/sync/ServicesInstallWidget.h"
#include "view/sync/SyncSetupWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

using vl::controller::SyncSetupController;
using vl::view::SyncSetupWindow;
using namespace vl::view;

// The real window, counting what reaches its slots.
class CountingWindow : public SyncSetupWindow
{
public:
    // Only the installed flag varies between tests; the second flag of the base class is fixed to
    // true.
    explicit CountingWindow(bool installed, QWidget* parent = nullptr)
        : SyncSetupWindow(installed, true, parent)
    {
    }
    using SyncSetupWindow::controller;

    // This override and the ones below count first and then call the base slot, so the window
    // behaves as usual. Dropping the forward call would keep the counts right but freeze the page
    // and the buttons.
    void slot_changeWidget(setupState_t state) override
    {
        ++calls["page"];
        SyncSetupWindow::slot_changeWidget(state);
    }
    void slot_changeStep(setupStep_t step) override
    {
        ++calls["step"];
        SyncSetupWindow::slot_changeStep(step);
    }
    void slot_enableNext(bool on) override
    {
        ++calls["enableNext"];
        SyncSetupWindow::slot_enableNext(on);
    }
    void slot_enableBack(bool on) override
    {
        ++calls["enableBack"];
        SyncSetupWindow::slot_enableBack(on);
    }
    void slot_showNext(bool on) override
    {
        ++calls["showNext"];
        SyncSetupWindow::slot_showNext(on);
    }
    void slot_showBack(bool on) override
    {
        ++calls["showBack"];
        SyncSetupWindow::slot_showBack(on);
    }

    // Keyed by short slot names. Reading a missing key through operator[] inserts 0, so a slot
    // that was not called compares as zero calls.
    std::map<std::string, int> calls;
};

class SyncSetupWindowTest : public vl::test::SyncViewTest
{
protected:
    // Undoes what tests change in shared objects: the French language and the profile put into the
    // login model. Without it, later tests would compare texts in the wrong language or see a
    // foreign profile. It runs before the base class takes its own part down.
    void TearDown() override
    {
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        SyncViewTest::TearDown();
    }

    // Gives null when no descendant has both this name and type T. The next, back and currentPage
    // helpers use the result directly, so they need a window whose form is already built.
    template <class T = QWidget> static T* child(QWidget* window, const QString& name)
    {
        return window->findChild<T*>(name);
    }
    static QPushButton* next(QWidget* window) { return child<QPushButton>(window, QStringLiteral("nextButton")); }
    static QPushButton* back(QWidget* window) { return child<QPushButton>(window, QStringLiteral("backButton")); }
    static QString currentPage(QWidget* window)
    {
        return child<QStackedWidget>(window, QStringLiteral("layoutWidget_"))->currentWidget()->objectName();
    }
    // Lists the checked step markers, leaving out radio buttons that belong to no group, such as
    // choices on a page. Sorting makes the result independent of the widget order: image_step_
    // names come before index_step names, which is the order the tests write.
    static QStringList checkedSteps(QWidget* window)
    {
        QStringList checked;
        for (auto* button : window->findChildren<QRadioButton*>())
            if (button->isChecked() && button->group())
                checked << button->objectName();
        checked.sort();
        return checked;
    }
    // Looks the key up in the language current at the time of the call, so expected texts must be
    // computed after a language change, not before.
    static QString translated(const char* key)
    {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    }
};

TEST_F(SyncSetupWindowTest, OpensOnTheWelcomeStepTranslated)
{
    struct Case {
        const char* name;
        bool installed;
        QStringList steps;
    };
    // The install step exists only for a new drive, so later steps move down by one when
    // installed: services is index 5 in the first row and 4 in the second.
    const Case cases[] = {
        { "new drive", false, { "welcome", "install", "profile", "option", "services", "sync" } },
        { "installed", true, { "welcome", "profile", "option", "services", "sync" } },
    };
    // The window is given a parent, yet must report none: it has to stay a top-level window.
    QWidget someParent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWindow window(c.installed, &someParent);
        EXPECT_EQ(window.parentWidget(), nullptr);
        EXPECT_EQ(window.objectName(), QLatin1String("SyncSetupWindow"));
        EXPECT_EQ(window.size(), QSize(955, 591));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        for (int i = 0; i < c.steps.size(); ++i) {
            EXPECT_NE(child(&window, QStringLiteral("image_step_") + c.steps.at(i)), nullptr);
            EXPECT_NE(child(&window, QStringLiteral("index_step%1").arg(i + 1)), nullptr);
        }
        // The loop above proves that the expected markers exist; this sum proves there are no
        // extra ones. Six steps need 6 pictures and 6 numbers, 12 in all, and five steps need 10.
        EXPECT_EQ(window.findChild<QButtonGroup*>(QStringLiteral("buttonGroupImage"))->buttons().size()
                + window.findChild<QButtonGroup*>(QStringLiteral("buttonGroupIndex"))->buttons().size(),
            2 * c.steps.size());

        window.show();
        EXPECT_EQ(currentPage(&window), QLatin1String("WelcomeWidget"));
        EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_welcome", "index_step1" }));
        EXPECT_TRUE(next(&window)->isVisible());
        EXPECT_FALSE(next(&window)->isEnabled());
        EXPECT_EQ(next(&window)->text(), translated("QT_SYNC_BUTTON_NEXT"));
        EXPECT_FALSE(back(&window)->isVisible());
        EXPECT_FALSE(back(&window)->isEnabled());
        EXPECT_EQ(back(&window)->text(), translated("QT_SYNC_BUTTON_BACK"));
        // Comparing with the translation alone would also pass if both texts were empty, so this
        // rules that case out.
        EXPECT_FALSE(back(&window)->text().isEmpty());
        // Nothing of the form's placeholders is left anywhere in the window.
        for (auto* label : window.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QLatin1String("Offer description"))) << label->objectName().toStdString();
        for (auto* button : window.findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->text().startsWith(QLatin1String("BUTTON_"))) << button->objectName().toStdString();
    }
}

TEST_F(SyncSetupWindowTest, OneStepCheckedPerGroupAndUnknownStepsIgnored)
{
    CountingWindow window(false);
    const QStringList names { "welcome", "install", "profile", "option", "services", "sync" };
    // Steps count from 1 while the list counts from 0: k = 3 must check image_step_profile and
    // index_step3.
    for (int k = 1; k <= names.size(); ++k) {
        SCOPED_TRACE(k);
        window.slot_changeStep(k);
        EXPECT_EQ(checkedSteps(&window),
            QStringList({ QStringLiteral("image_step_") + names.at(k - 1), QStringLiteral("index_step%1").arg(k) }));
    }
    // The loop above ended on step 6, so that pair must stay checked. The values cover both sides
    // of the valid range 1 to 6, including its nearest neighbours 0 and 7.
    for (int wrong : { 0, -1, 7, 100 }) {
        SCOPED_TRACE(wrong);
        window.slot_changeStep(wrong);
        EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_sync", "index_step6" }));
    }
}

TEST_F(SyncSetupWindowTest, NextAndBackDriveTheControllerAndEachSignalArrivesOnce)
{
    CountingWindow window(false);
    window.show();
    // The second round repeats the same path with cleared counters. A connection made again on
    // each page visit would pass the first round and show up here as doubled counts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.calls.clear();
        // No drive: the drive page leaves Next as the controller set it.
        vl::test::StandInDrives::queueNone();
        // Accepting the welcome condition is what unlocks Next. The click below would have no
        // effect on a disabled button, hence the assertion before it.
        window.controller()->slot_checkEulaWelcome(true);
        EXPECT_EQ(window.calls["enableNext"], 1);
        ASSERT_TRUE(next(&window)->isEnabled());
        QTest::mouseClick(next(&window), Qt::LeftButton);
        EXPECT_EQ(currentPage(&window), QLatin1String("InstallWidgetv2"));
        EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_install", "index_step2" }));
        EXPECT_TRUE(back(&window)->isVisible());
        EXPECT_TRUE(back(&window)->isEnabled());
        EXPECT_FALSE(next(&window)->isEnabled());

        QTest::mouseClick(back(&window), Qt::LeftButton);
        EXPECT_EQ(currentPage(&window), QLatin1String("WelcomeWidget"));
        EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_welcome", "index_step1" }));
        // Two page changes: each controller signal reached its slot once per change.
        for (const char* slot : { "page", "step", "showNext", "showBack", "enableBack" })
            EXPECT_EQ(window.calls[slot], 2) << slot;
        // One call came from accepting the welcome condition, and the two page changes add one
        // each: 1 + 2 = 3.
        EXPECT_EQ(window.calls["enableNext"], 3);
    }
    // A state without a page leaves the current one.
    window.controller()->changeStep(static_cast<setupState_t>(3));
    EXPECT_EQ(currentPage(&window), QLatin1String("WelcomeWidget"));
}

TEST_F(SyncSetupWindowTest, ServicesChoicesReachTheControllerInsideTheClick)
{
    // The test keeps its own pointer to the profile it puts into the login model, so it can read
    // what the wizard writes there.
    auto profile = QSharedPointer<vl::model::ProfileModel>::create();
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    CountingWindow window(true);
    window.show();
    // Skype is already there: the controller withdraws it with Corel and asks for an account.
    emit window.controller()->signal_initServicesInstallation(false, false, true);
    window.controller()->changeStep(SETUP_ONLINE_OR_SERVICES);
    EXPECT_EQ(currentPage(&window), QLatin1String("ServicesInstallWidget"));
    EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_services", "index_step4" }));
    EXPECT_TRUE(profile->getUseOnlineAccount());
    EXPECT_FALSE(child(&window, QStringLiteral("skypeFrame"))->isVisible());
    EXPECT_FALSE(child(&window, QStringLiteral("corelFrame"))->isVisible());

    auto* page = window.findChild<ServicesInstallWidget*>();
    auto* online = child<QCheckBox>(&window, QStringLiteral("createOnlineAccountCheckbox"));
    // Each signal appends two values, the online account choice and then the Skype choice, so two
    // clicks give four entries.
    QList<bool> seenInside;
    // Qt runs directly connected slots in the order they were connected, and this one is added
    // after the window is built. The values it reads are therefore those already stored while the
    // click is still being handled.
    QObject::connect(page, &ServicesInstallWidget::signal_installServicesNeeded, &window,
        [&] { seenInside << profile->getUseOnlineAccount() << window.controller()->willInstallSkype(); });
    QTest::mouseClick(online, Qt::LeftButton);
    EXPECT_EQ(seenInside, QList<bool>({ false, false }));
    // The second click turns the account choice back on, adding true and false. Skype stays off in
    // both pairs because it was withdrawn at the start.
    QTest::mouseClick(online, Qt::LeftButton);
    EXPECT_EQ(seenInside, QList<bool>({ false, false, true, false }));
}

TEST_F(SyncSetupWindowTest, LanguageChangeReTranslatesPagesAndHiddenDialogs)
{
    CountingWindow window(false);
    window.show();
    QSignalSpy changed(&window, &SyncSetupWindow::signal_languageChanged);
    auto* skypeText = child<QLabel>(&window, QStringLiteral("skypeText"));
    auto* quitQuestion = window.findChild<vl::view::MessageDialog*>();
    ASSERT_NE(quitQuestion, nullptr);
    auto* info = child<QLabel>(quitQuestion, QStringLiteral("info"));
    ASSERT_NE(skypeText, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isVisible());
    // Overwriting the texts first makes the later comparisons meaningful: a label that is not
    // translated again would still say stale. The question's label is hidden at this point, so
    // hidden dialogs must be updated too.
    skypeText->setText(QStringLiteral("stale"));
    info->setText(QStringLiteral("stale"));
    next(&window)->setText(QStringLiteral("stale"));

    // Changes the language of the shared application controller, not just of this window. From
    // here on translated() returns French texts, and TearDown restores English.
    window.slot_setNewlanguage(vl::core::LANG_FR);
    EXPECT_EQ(vl::core::AppActionController::getInstance()->getLanguage(), QLatin1String("FR"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(skypeText->text(), translated("QT_SERVICE_SKYPE_MSG"));
    EXPECT_EQ(info->text(), translated("QT_SYNC_QUIT_APPLICATION"));
    EXPECT_EQ(next(&window)->text(), translated("QT_SYNC_BUTTON_NEXT"));
    EXPECT_EQ(child<QPushButton>(&window, QStringLiteral("trayButton"))->text(), translated("QT_SYNC_IHM_SYSTEM_TRAY"));
    EXPECT_TRUE(child<QLabel>(&window, QStringLiteral("learnMoreSkypeLabel"))->text().contains(QLatin1String("language=FR")));
}

TEST_F(SyncSetupWindowTest, QuitQuestionCancelledKeepsTheWizardAsItWas)
{
    CountingWindow window(false);
    window.show();
    int asked = 0;
    // The answer is armed before the click because the question is dealt with inside it: the count
    // is checked as soon as mouseClick returns.
    whenModal([&] {
        // The window may own several message dialogs, so only a visible one is counted and
        // answered.
        for (auto* box : window.findChildren<vl::view::MessageDialog*>())
            if (box->isVisible()) {
                ++asked;
                frameButton(box, "rejectButton")->click();
            }
    });
    QTest::mouseClick(child<QPushButton>(&window, QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(currentPage(&window), QLatin1String("WelcomeWidget"));
    EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_welcome", "index_step1" }));
}

// Replacing an existing profile whose deletion the engine refused: the
// profile page tells it, with the engine's reason, as plain text.
TEST_F(SyncSetupWindowTest, FailedDeletionOfTheReplacedProfileIsShownOnTheProfilePage)
{
    CountingWindow window(true);
    window.show();
    window.controller()->changeStep(SETUP_PROFILE);
    QWidget* page = child(&window, QStringLiteral("ProfileWidget"));
    ASSERT_NE(page, nullptr);
    // Told with the engine's text, or by an engine without it in the program's English.
    const QString what[] = { translated("QT_SYNC_PROFILE_NOT_DELETED"),
        QStringLiteral("The existing profile could not be deleted, so it was not replaced.") };
    // The first pass expects the engine's translation. The second empties that translation and
    // expects the built-in English sentence instead.
    for (const QString& expected : what) {
        SCOPED_TRACE(expected.toStdString());
        // Comparing addresses tells the passes apart, which works because the loop variable is a
        // reference into the array. The first expected text was read before the translation is
        // emptied, so it keeps its value.
        if (&expected != &what[0])
            vlBackupControl_SetTranslation(L"QT_SYNC_PROFILE_NOT_DELETED", L"");
        QStringList shown;
        whenModal([&] {
            for (auto* message : page->findChildren<vl::view::MessageDialog*>()) {
                if (!message->isVisible())
                    continue;
                // The texts are collected before OK is clicked, since the labels no longer count
                // as visible once the dialog has closed.
                for (auto* label : message->findChildren<QLabel*>())
                    if (label->isVisible() && !label->text().isEmpty())
                        shown << label->text();
                message->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            }
        });
        emit window.controller()->signal_profileDeletionError(vl::core::RequestResult::fromValue(
            QStringLiteral("3"), QStringLiteral("HIGH"), QStringLiteral("Profile <Work> is in use")));
        const QString all = shown.join(QLatin1Char('\n'));
        // An empty string is contained in any text, so the next check would prove nothing if the
        // expected text were empty.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_TRUE(all.contains(expected)) << all.toStdString();
        // The angle brackets must reach the label as entities. Left as they are, <Work> could be
        // read as a rich text tag and vanish from the message.
        EXPECT_TRUE(all.contains(QStringLiteral("Profile &lt;Work&gt; is in use"))) << all.toStdString();
        EXPECT_EQ(currentPage(&window), QStringLiteral("ProfileWidget"));
    }
}

TEST_F(SyncSetupWindowTest, OutlookQuestionStoresTheAnswerInTheMailModel)
{
    CountingWindow window(false);
    const auto model = window.controller()->getMailOptionModel();
    // The sequence true, false, true shows that each answer replaces the one before, in both
    // directions, and not just that a first answer is stored.
    for (const bool ok : { true, false, true }) {
        SCOPED_TRACE(ok);
        whenModal([ok] {
            // The wizard itself is not shown in this test, so the question is searched for among
            // all top-level widgets.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<vl::view::MessageDialog*>(top); box && box->isVisible())
                    frameButton(box, ok ? "okButton" : "rejectButton")->click();
        });
        // The model is read right after the signal, so the question must have been answered and
        // stored before emit returns.
        emit model->signal_exchangeThroughOutlook();
        EXPECT_EQ(model->isOWAThroughOutlook(), ok);
    }
}

// The mail model and the mail dialog both open the one Exchange dialog, which
// works on the controller's own mail model.
TEST_F(SyncSetupWindowTest, ExchangeDialogOpensFromTheModelAndTheMailDialog)
{
    CountingWindow window(false);
    window.show();
    const auto model = window.controller()->getMailOptionModel();
    auto* exchange = window.findChild<vl::view::ExchangeSettingsWidget*>();
    auto* mailDialog = window.findChild<vl::view::EmailOptionsWidget*>();
    ASSERT_NE(exchange, nullptr);
    ASSERT_NE(mailDialog, nullptr);
    int opened = 0;
    // Arms one cancellation, so it has to be called again before each of the two signals. The
    // counter grows only if the Exchange dialog was really visible, and a total of 2 means both
    // routes opened it.
    const auto cancelWhenOpen = [&] {
        whenModal([&] {
            if (exchange->isVisible()) {
                ++opened;
                frameButton(exchange, "rejectButton")->click();
            }
        });
    };
    cancelWhenOpen();
    emit model->signal_exchangeAdvanced(false);
    cancelWhenOpen();
    emit mailDialog->signal_exchangeAdvanced();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(exchange->isVisible());

    // This slot returns with the mail dialog still open, unlike the Exchange dialog above, so no
    // answer is armed and the test hides it itself.
    window.slot_loadEmailOptions();
    EXPECT_TRUE(mailDialog->isVisible());
    mailDialog->hide();
}

TEST_F(SyncSetupWindowTest, SizeEstimatorCountsThirtyMebibytesBesideTheRules)
{
    CountingWindow window(false);
    // Both results start at zero, so an estimator that writes nothing fails. The expected value is
    // 30 * 1024 * 1024 = 31457280 bytes, the same for the upper and the lower bound.
    quint64 maximum = 0;
    quint64 minimum = 0;
    vl::model::ModelLazyFactory::getSizeEstimatorModel()->getOthersEstimation(maximum, minimum);
    EXPECT_EQ(maximum, 31457280u);
    EXPECT_EQ(minimum, 31457280u);
}

// The owner releases the window on its hand-over signal, as the application
// controller does; nothing of the window runs after that.
TEST_F(SyncSetupWindowTest, ReleasedByItsOwnerOnSetupDone)
{
    vl::view::AppWindowFactory factory;
    QSharedPointer<QWidget> owned = factory.createSetupDialog(false, true, nullptr);
    ASSERT_TRUE(owned);
    // A QPointer does not own the window and turns null when it is destroyed, which lets the test
    // observe the deletion after the owner has let go.
    const QPointer<QWidget> window(owned.data());
    window->show();
    int done = 0;
    // The owner drops its pointer while the window is still inside the slot that emitted the
    // signal. Code in that slot must not touch the window's members after the emit unless the
    // deletion is deferred.
    QObject::connect(static_cast<SyncSetupWindow*>(window.data()), &SyncSetupWindow::signal_setupDone, qApp, [&] {
        ++done;
        owned.reset();
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(window.data(), "slot_setupDone", Q_ARG(bool, true)));
    EXPECT_EQ(done, 1);
    // No event loop runs here, so a deletion postponed with deleteLater would stay pending.
    // Delivering those events now makes the null check below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(SyncSetupWindowTest, PleaseWaitFollowsTheControllerAndNoOverlayOutlivesTheWindow)
{
    const auto overlays = [] {
        QList<QWidget*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<vl::view::PleaseWaitDialog*>(top))
                found << top;
        return found;
    };
    // Overlays are top-level widgets and others may already exist, so the test compares with the
    // number found before the window was built instead of with zero.
    const qsizetype before = overlays().size();
    // Held by pointer so that the window can be destroyed in the middle of the test and the
    // remaining overlays counted afterwards.
    auto window = std::make_unique<CountingWindow>(false);
    window->show();
    const auto visibleOverlays = [&] {
        int visible = 0;
        for (QWidget* overlay : overlays())
            visible += overlay->isVisible() ? 1 : 0;
        return visible;
    };
    emit window->controller()->signal_showPleaseWait();
    EXPECT_EQ(visibleOverlays(), 1);
    emit window->controller()->signal_hidePleaseWait();
    EXPECT_EQ(visibleOverlays(), 0);
    window->controller()->changeStep(SETUP_ONLINE_OR_SERVICES);
    window.reset();
    EXPECT_EQ(overlays().size(), before);
}

// The run page as the controller shows it after the services page: its
// buttons stop the run, send it to the tray (only with an icon there) and
// hand over at its end.
TEST_F(SyncSetupWindowTest, RunPageStopsSendsToTheTrayAndHandsOver)
{
    CountingWindow window(false);
    window.show();
    QSignalSpy done(&window, &SyncSetupWindow::signal_setupDone);
    QSignalSpy tray(&window, &SyncSetupWindow::signal_hideSystemTray);
    window.controller()->changeStep(SETUP_RUN);
    EXPECT_EQ(currentPage(&window), QLatin1String("SyncLogWidget"));
    EXPECT_EQ(checkedSteps(&window), QStringList({ "image_step_sync", "index_step6" }));
    EXPECT_FALSE(next(&window)->isVisible());
    EXPECT_FALSE(back(&window)->isVisible());
    auto* stop = child<QPushButton>(&window, QStringLiteral("stopButton"));
    auto* toTray = child<QPushButton>(&window, QStringLiteral("trayButton"));
    auto* open = child<QPushButton>(&window, QStringLiteral("openButton"));
    ASSERT_TRUE(stop && toTray && open);
    // Translated with the window, not the form's placeholders.
    EXPECT_EQ(stop->text(), translated("QT_SYNC_IHM_DIALOG_STOP"));
    EXPECT_EQ(child<QPushButton>(&window, QStringLiteral("closeSetupButton"))->text(),
        translated("QT_SYNC_IHM_DIALOG_CLOSE"));

    // No icon in the tray: hiding is not offered, nothing would bring the window back.
    EXPECT_FALSE(toTray->isVisible());
    // Calls the slot directly, past the hidden button, to show that the slot itself also refuses
    // when no icon is there: no signal, and the window stays visible.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "slot_hideSystemTray"));
    EXPECT_EQ(tray.count(), 0);
    EXPECT_TRUE(window.isVisible());
    {
        const vl::test::TrayIconShown trayIcon;
        window.hide();
        window.show();
        ASSERT_TRUE(toTray->isVisible());
        QTest::mouseClick(toTray, Qt::LeftButton);
        EXPECT_EQ(tray.count(), 1);
        EXPECT_FALSE(window.isVisible());
    }
    // Going to the tray hid the window. A child widget is not visible while its window is hidden,
    // so the checks on the stop button need it shown again.
    window.show();

    // Stop asks the engine to stop; the shipped engine never reports the end,
    // so the page ends the run itself.
    vlSyncControl_ClearJournal();
    ASSERT_TRUE(stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    // The journal was cleared just before, so the single call counted here belongs to this click.
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_StopSync"), 1u);
    EXPECT_FALSE(stop->isVisible());

    // The run ends: the open button leaves the wizard towards the application.
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    // The shared run model is now driven by hand through a start, the end of the preparation and
    // the end of the run, which brings up the open button.
    run->startSync(vl::model::SSEP_FILES);
    run->sendPreSyncEnd();
    run->endSync(QString());
    ASSERT_TRUE(open->isVisible());
    ASSERT_TRUE(open->isEnabled());
    // The end of the run alone must not hand over; the count goes from 0 to 1 only with the click
    // on open.
    EXPECT_EQ(done.count(), 0);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(vl::core::VlApplication::isQuitRequested());
}

// Last of the file: closing ends the program for the rest of this process.
TEST_F(SyncSetupWindowTest, RunPageCloseEndsTheProgramWithoutHandOver)
{
    CountingWindow window(false);
    window.show();
    QSignalSpy done(&window, &SyncSetupWindow::signal_setupDone);
    window.controller()->changeStep(SETUP_RUN);
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    run->startSync(vl::model::SSEP_FILES);
    run->endSync(QString());
    auto* close = child<QPushButton>(&window, QStringLiteral("closeSetupButton"));
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing must not tell the owner that setup is done. This is the opposite of the open button,
    // which hands over without a quit request.
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
}

// Each step of the wizard shows its own picture at the side, all of one size:
// the run's step as well as the others.
TEST(SyncSetupPictures, EveryStepHasAPictureOfTheSameSize)
{
    QFile file(QStringLiteral(":res/StyleSheet/StyleSheet_Sync_Velmora.qss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString style = QString::fromUtf8(file.readAll());
    // Captures the step name and the picture path from rules for checked markers. A rule such as
    // objectName="image_step_sync"]::indicator:checked { image: url(a.png) } gives image_step_sync
    // and a.png.
    static const QRegularExpression picture(QStringLiteral(
        "objectName=\"(image_step_\\w+)\"\\]::indicator:checked\\s*\\{\\s*image:\\s*url\\(([^)]+)\\)"));
    int steps = 0;
    for (auto match = picture.globalMatch(style); match.hasNext(); ++steps) {
        const QRegularExpressionMatch step = match.next();
        SCOPED_TRACE(step.captured(1).toStdString());
        // An image that cannot be loaded is null and has size 0 x 0, so a wrong path fails here as
        // well as a wrong size.
        EXPECT_EQ(QImage(step.captured(2)).size(), QSize(138, 152)) << step.captured(2).toStdString();
    }
    // If the pattern matched nothing, the loop body would not run and no size would be checked.
    // The count catches that, and also a step without a picture rule.
    EXPECT_EQ(steps, 6);
}

} // namespace
