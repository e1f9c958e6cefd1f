/*
 * Drives the options popup as a person would and checks what each way of leaving it does to the
 * shared profile and to the engine. Apart from the tests that build the dialog directly, each test
 * passes a lambda to run, which executes it inside the popup's event loop and hands back the
 * launcher's outcome. The result is then compared on up to three sides: that outcome, the option
 * model in memory, and the engine's counted calls or the profile read back from it. The fixture
 * leaves the local rule selected, and the tests count on that when they read options.
 */
#include "online/OnlineFixture.h"

#include "controller/IWindowFactory.h"
#include "controller/MainControllerBackup.h"
#include "model/SyncRule.h"
#include "parser/ProfileParser.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/OptionsPopupLauncher.h"
#include "view/online/OnlineLogOutWidget.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/MessageDialog.h"
#include "vlBackup.h"

#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

namespace vl::test {
namespace {


using vl::view::AdvancedOptionsWidgetWindow;
using vl::view::OptionsPopupLauncher;

// The launcher, the controller and the tests share one profile object, so an edit in the popup
// shows in profile at once, and a cancel has to undo it there.
class OptionsPopupTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use its profile and folder.
        OnlineViewTest::SetUp();
        // This factory is one instance for the whole process, so TearDown has to put an empty
        // pointer back.
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
        // The profile exists in the engine and is open there, so saves reach its store.
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        // The saves checked here go through vlBackup_UpdateCurrentProfile, which names no profile
        // in these tests; Home must be current for stored() to find the result under that name.
        vlBackup_SetCurrentProfile(L"Home", L"");
        // The marketing options as the engine hands them out with every profile.
        QDomElement marketing = chosen.createElement(QStringLiteral("marketing"));
        marketing.appendChild(chosen.createElement(QStringLiteral("blacklist")));
        profile->getOptionModel()->setMarketingOptions(marketing);
        // Two rules with the same FILE kind that differ only in location, so selecting a location
        // is enough to choose between them.
        profile->getOptionModel()->addSyncRule(
            QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        profile->getOptionModel()->addSyncRule(
            QSharedPointer<vl::model::SyncRule>::create(vl::model::ONLINE, vl::model::FILE));
        // One folder chosen for each rule, so the selection may be applied.
        QDomElement targets = chosen.createElement(QStringLiteral("targets"));
        QDomElement target = chosen.createElement(QStringLiteral("target"));
        target.setAttribute(QStringLiteral("uri"), folder.path());
        targets.appendChild(target);
        chosen.appendChild(targets);
        // The order matters: setTargets works on the rule selected just before it, and LOCAL comes
        // last so that the local rule stays selected when a test begins.
        for (const auto location : { vl::model::ONLINE, vl::model::LOCAL }) {
            profile->getOptionModel()->selectSyncRuleLocation(location);
            profile->getOptionModel()->setTargets(targets.elementsByTagName(QStringLiteral("target")));
        }
        engine = vl::core::BackupActionController::getInstance();
        controller = QSharedPointer<vl::controller::MainControllerBackup>::create(profile);
        // The launcher is made last, from the profile, engine and controller prepared above, and
        // is the first to go in TearDown.
        launcher = std::make_unique<OptionsPopupLauncher>(profile, engine, controller, nullptr);
    }
    // Releases in the reverse order of SetUp: the launcher before the controller and engine it was
    // given, and all three before the base fixture takes down what lies beneath them.
    void TearDown() override
    {
        launcher.reset();
        controller.reset();
        engine.reset();
        vl::controller::IWindowFactory::setInstance({});
        OnlineViewTest::TearDown();
    }

    // Runs the popup; `user` acts on it from inside its event loop.
    OptionsPopupLauncher::Outcome run(vl::model::SyncRuleLocation location, std::function<void(QWidget&)> user)
    {
        // Queued before the blocking call below, so it fires once the popup's event loop runs.
        // With the launcher as context object, Qt drops the timer if the launcher is destroyed
        // first.
        QTimer::singleShot(0, launcher.get(), [this, user] {
            // A failed ASSERT in here leaves the lambda, not the test.
            ASSERT_TRUE(launcher->getOptionsPopup());
            user(*launcher->getOptionsPopup());
            // A popup the user could not end fails the test instead of hanging it.
            const QPointer<QDialog> popup(launcher->getOptionsPopup().data());
            // Queued only after user has returned, so message boxes that user opened and closed on
            // the way are not mistaken for a popup that hangs. The QPointer turns null if the
            // dialog has been deleted by then.
            QTimer::singleShot(0, launcher.get(), [popup] {
                if (popup && popup->isVisible()) {
                    ADD_FAILURE() << "the popup is still open";
                    // Zero is the value of QDialog::Rejected; ending the dialog lets the blocked
                    // call in run return.
                    popup->done(0);
                }
            });
        });
        // Blocks until the popup has ended, so a test may check the results right after run.
        return launcher->showAdvSettingWidget(location);
    }
    // Qt ignores click() on a disabled button. Pressing a disabled okButton therefore leaves the
    // popup open, and run reports it.
    static void press(QWidget& popup, const char* name) { child<QAbstractButton>(popup, name)->click(); }

    // Turns the whole option model into text, so one comparison covers every option that toXML
    // writes, including those a test does not name.
    static QString optionsText(const vl::model::BackupProfileModel& profile)
    {
        QString text;
        QTextStream stream(&text);
        profile.getOptionModel()->toXML().save(stream, 1);
        return text;
    }
    // The profile as the engine has stored it.
    static QSharedPointer<vl::model::BackupProfileModel> stored()
    {
        // A fresh model on each call: nothing left in the test's own profile can make a missing
        // save look stored.
        auto readBack = QSharedPointer<vl::model::BackupProfileModel>::create();
        vl::parser::ProfileParser::load(QString::fromWCharArray(vlBackup_ReadProfile(L"Home")), *readBack, true);
        // The same rule that SetUp selects in profile, so that options read from both models are
        // answered for the same location.
        readBack->getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
        return readBack;
    }

    // Owns the marketing and target elements that SetUp hands to the option model. It is a member
    // so that the document lives as long as the test.
    QDomDocument chosen;
    QSharedPointer<vl::core::BackupActionController> engine;
    QSharedPointer<vl::controller::MainControllerBackup> controller;
    std::unique_ptr<OptionsPopupLauncher> launcher;
};

// A single click must end in a selected option, so the test relies on video being unselected at
// the start.
TEST_F(OptionsPopupTest, ApplyWithAChangeSavesAndBacksUp)
{
    const auto outcome = run(vl::model::LOCAL, [](QWidget& popup) {
        press(popup, "videoCheckBox");
        press(popup, "okButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::SAVED_AND_BACKED_UP);
    EXPECT_TRUE(profile->getOptionModel()->isVideoSelected());
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 1u);
    // The backup may be started by either call. A sum of one accepts both ways, but not none and
    // not two.
    EXPECT_EQ(calls("vlBackup_StartSync") + calls("vlBackup_StartLiveSync"), 1u);
    EXPECT_TRUE(stored()->getOptionModel()->isVideoSelected());
    // The process-wide online controller keeps a flag for the time the popup is open; it has to be
    // down again after Apply.
    EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
}

// Settings made anew by the engine, or never finished, become the person's
// choices when applied here: stored as set up, they are no longer said lost.
TEST_F(OptionsPopupTest, ApplyMakesTheSettingsThePersonsChoices)
{
    // The engine's settings of a profile made anew: not set up.
    ASSERT_TRUE(engine->readProfile(QStringLiteral("Home"), *profile, false));
    // Checks the starting point: without it the test would also pass on a profile that was set up
    // all along.
    ASSERT_FALSE(profile->getOptionModel()->isSetupDone());
    // No option is touched, so the outcome is a plain SAVED; marking the settings as set up does
    // not count as a change that calls for a backup.
    EXPECT_EQ(run(vl::model::LOCAL, [](QWidget& popup) { press(popup, "okButton"); }), OptionsPopupLauncher::SAVED);
    EXPECT_TRUE(profile->getOptionModel()->isSetupDone());
    EXPECT_TRUE(stored()->getOptionModel()->isSetupDone());
}

// The counterpart of ApplyWithAChangeSavesAndBacksUp: the save still happens once, and only the
// backup depends on whether something was changed.
TEST_F(OptionsPopupTest, ApplyWithoutAChangeOnlySaves)
{
    EXPECT_EQ(run(vl::model::LOCAL, [](QWidget& popup) { press(popup, "okButton"); }), OptionsPopupLauncher::SAVED);
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 1u);
    EXPECT_EQ(calls("vlBackup_StartSync") + calls("vlBackup_StartLiveSync"), 0u);
}

TEST_F(OptionsPopupTest, OnlineApplyRequestsAnOnlineBackup)
{
    // The spy has to exist before the popup runs, since the request is emitted while run is still
    // blocked.
    QSignalSpy requests(engine.data(), &vl::core::BackupActionController::signal_processBackupOnlineCondition);
    const auto outcome = run(vl::model::ONLINE, [this](QWidget& popup) {
        // The online options are edited on the online rule.
        EXPECT_EQ(profile->getOptionModel()->getCurrentSyncRule()->getLocation(), vl::model::ONLINE);
        press(popup, "documentCheckBox");
        press(popup, "okButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::SAVED_AND_ONLINE_REQUESTED);
    // An ASSERT, because the next check reads the first entry, which an empty list does not have.
    ASSERT_EQ(requests.count(), 1);
    // The new choice is sent now, as a local one is backed up now.
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    // Applying online options must not start a local backup on the side.
    EXPECT_EQ(calls("vlBackup_StartSync"), 0u);
    // The launcher switched to the online rule for the popup and has to switch back. Otherwise
    // later reads and edits of options would land on the wrong rule.
    EXPECT_EQ(profile->getOptionModel()->getCurrentSyncRule()->getLocation(), vl::model::LOCAL);

    // Unchanged, the online backup waits for its conditions.
    requests.clear();
    EXPECT_EQ(run(vl::model::ONLINE, [](QWidget& popup) { press(popup, "okButton"); }),
        OptionsPopupLauncher::SAVED_AND_ONLINE_REQUESTED);
    ASSERT_EQ(requests.count(), 1);
    // The signal's first argument tells the two cases apart: true after a changed selection, false
    // when Apply was pressed with nothing changed.
    EXPECT_FALSE(requests.at(0).at(0).toBool());
}

// Cancel must return to the options last applied, not to the defaults. The first run therefore
// saves with music on; the second turns music off and photos on and cancels, which has to give
// music on and photos off.
TEST_F(OptionsPopupTest, CancelPutsBackTheEarlierOptions)
{
    ASSERT_EQ(run(vl::model::LOCAL, [](QWidget& popup) {
        press(popup, "musicCheckBox");
        press(popup, "okButton");
    }), OptionsPopupLauncher::SAVED_AND_BACKED_UP);

    const auto outcome = run(vl::model::LOCAL, [](QWidget& popup) {
        press(popup, "musicCheckBox");
        press(popup, "photosCheckBox");
        press(popup, "rejectButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::CANCELLED);
    const auto options = profile->getOptionModel();
    EXPECT_TRUE(options->isMusiqueSelected());
    EXPECT_FALSE(options->isPhotosSelected());
    // The one save belongs to the first run; the cancelled popup adds none.
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 1u);
    // What a later save would send is what the engine already has.
    const auto engineOptions = stored()->getOptionModel();
    EXPECT_TRUE(engineOptions->isMusiqueSelected());
    EXPECT_FALSE(engineOptions->isPhotosSelected());
    // Compares the complete options, so a cancel that restores the two boxes but leaves another
    // value altered is caught as well.
    EXPECT_EQ(optionsText(*stored()), optionsText(*profile));
    EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
}

// The engine settings go back too, whether or not the profile holds the
// engine's element for them; the reopened popup shows the earlier values.
TEST_F(OptionsPopupTest, CancelPutsBackRevisionsLiveBackupAndAutomaticStart)
{
    const auto options = profile->getOptionModel();
    // The first pass uses the profile as SetUp built it, the second the same object after loading
    // it from the engine.
    for (const bool readFromEngine : { false, true }) {
        SCOPED_TRACE(readFromEngine ? "profile read from the engine" : "profile without engine settings");
        if (readFromEngine) {
            vl::parser::ProfileParser::load(QString::fromWCharArray(vlBackup_ReadProfile(L"Home")), *profile, true);
            // Selects the local rule again after the load, so the popup and the checks work on the
            // same rule as in the first pass.
            options->selectSyncRuleLocation(vl::model::LOCAL);
        }
        // Known starting values that differ from what the popup sets: the revisions go from 2 to 3
        // and live backup is switched on. Had the edit matched the old value, a missing undo would
        // go unnoticed.
        options->setNbRevisionsToKeep(2);
        options->setLiveBackup(false);
        options->setAutoStartBackup(false);

        const auto outcome = run(vl::model::LOCAL, [](QWidget& popup) {
            child<QSpinBox>(popup, "revisionNumber")->setValue(3);
            press(popup, "liveBackupCheckBox");
            press(popup, "rejectButton");
        });
        EXPECT_EQ(outcome, OptionsPopupLauncher::CANCELLED);
        EXPECT_EQ(options->getNbRevisionsToKeep(), 2u);
        EXPECT_FALSE(options->isLiveBackup());
        EXPECT_FALSE(options->isAutoStartBackup());

        // Opens the popup a second time to read its controls, since a correct model does not prove
        // that the widgets are filled from it. The outcome is of no interest here.
        run(vl::model::LOCAL, [](QWidget& popup) {
            EXPECT_EQ(child<QSpinBox>(popup, "revisionNumber")->value(), 2);
            EXPECT_FALSE(child<QCheckBox>(popup, "liveBackupCheckBox")->isChecked());
            EXPECT_FALSE(child<QCheckBox>(popup, "autoSaveCheckBox")->isChecked());
            press(popup, "rejectButton");
        });
    }
    // Two passes with two cancelled popups each make four cancels, and none of them may save.
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 0u);
}

// The lambda starts a run and presses neither okButton nor rejectButton. The popup has to end by
// itself, or the check in run fails the test.
TEST_F(OptionsPopupTest, ARunStartingWhileOpenEndsThePopupAsCancelled)
{
    const auto outcome = run(vl::model::LOCAL, [this](QWidget& popup) {
        press(popup, "documentCheckBox");
        controller->slot_actionSync();
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::CANCELLED);
    EXPECT_FALSE(profile->getOptionModel()->isDocumentSelected());
    // The launcher still hands out its popup after the run, so the test can ask the dialog itself
    // whether it is closed.
    EXPECT_FALSE(launcher->getOptionsPopup()->isVisible());
    EXPECT_FALSE(vl::controller::OnlineBackupController::getInstance()->isOnAdvancedSettingWidget());
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 0u);
}

// The log-out is stored by the engine at once: the popup's Cancel must not
// bring the password back, or the next save would log the account in again.
TEST_F(OptionsPopupTest, ALogOutInsideThePopupSurvivesItsCancel)
{
    // The account must be logged in before the popup opens; otherwise there would be no password
    // for a cancel to bring back.
    logIn();
    const auto outcome = run(vl::model::ONLINE, [](QWidget& popup) {
        auto* box = popup.findChild<vl::view::OnlineLogOutWidget*>();
        // The log-out box is looked up by type. If it is absent, only the lambda ends here, and
        // run closes the popup.
        ASSERT_NE(box, nullptr);
        child<QPushButton>(*box, "advancedSettingsButton")->click();
        // The log-out closed the popup; should it not have, the person cancels.
        if (popup.isVisible())
            press(popup, "rejectButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::CANCELLED);
    EXPECT_TRUE(profile->getOnlinePwd().isEmpty());
    EXPECT_FALSE(profile->isOnlineLogged());
    // The space figure belongs to the login and has to fall back to zero together with the
    // password and the logged-in state.
    EXPECT_EQ(profile->getTotalOnlineSpace(), QStringLiteral("0"));

    // The next save keeps the account logged out.
    ASSERT_EQ(run(vl::model::LOCAL, [](QWidget& popup) {
        press(popup, "musicCheckBox");
        press(popup, "okButton");
    }), OptionsPopupLauncher::SAVED_AND_BACKED_UP);
    // Asks the engine's copy after a real save, which is where a password put back by mistake
    // would turn up.
    EXPECT_TRUE(stored()->getOnlinePwd().isEmpty());
}

TEST_F(OptionsPopupTest, AFailedSaveIsShownAndNoBackupFollows)
{
    // Prepares the engine's answer to the save in advance, as the call happens deep inside the
    // press of okButton.
    vlBackupControl_QueueAnswer("vlBackup_UpdateCurrentProfile", L"<error code=\"12\" criticity=\"ERROR\" message=\"disk\"/>");
    bool errorShown = false;
    const auto outcome = run(vl::model::LOCAL, [&errorShown](QWidget& popup) {
        press(popup, "videoCheckBox");
        // Must be queued before okButton is pressed: the message box blocks that press in a loop
        // of its own, and only a timer already waiting can act in there.
        QTimer::singleShot(0, [&errorShown] {
            for (auto* box : topLevels<vl::view::MessageDialog>())
                if (box->isVisible()) {
                    errorShown = true;
                    // Closing the box ends its loop, so the press returns and the launcher can
                    // report the failure.
                    box->accept();
                }
        });
        press(popup, "okButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::SAVE_FAILED);
    EXPECT_TRUE(errorShown);
    // The video option was changed, which after a good save would have started a backup; the
    // failed save has to prevent it.
    EXPECT_EQ(calls("vlBackup_StartSync") + calls("vlBackup_StartLiveSync"), 0u);
}

// This computer's folder of the profile is a link: the engine refuses the
// save, and the message says that the link is why, not only that it failed.
TEST_F(OptionsPopupTest, ASaveRefusedByALinkedProfileFolderSaysWhy)
{
    // The place where the engine keeps the profile Home below the test's folder. The same path is
    // expected in the message later on.
    const QString place = folder.filePath(QStringLiteral("engine/profiles/Home"));
    const QString outside = folder.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(place, outside));
    // The first argument is what the link points to, the second the link itself: the old place now
    // leads to the moved folder.
    ASSERT_TRUE(QFile::link(outside, place));
    QString shown;
    const auto outcome = run(vl::model::LOCAL, [&shown](QWidget& popup) {
        press(popup, "videoCheckBox");
        QTimer::singleShot(0, [&shown] {
            for (auto* box : topLevels<vl::view::MessageDialog>())
                if (box->isVisible()) {
                    // As read: without the marks where a long path may break.
                    shown = box->findChild<QLabel*>(QStringLiteral("info"))->text().remove(QChar(0x200B));
                    box->accept();
                }
        });
        press(popup, "okButton");
    });
    EXPECT_EQ(outcome, OptionsPopupLauncher::SAVE_FAILED);
    // Only the beginning of the message is compared, up to the reason with the folder's path; what
    // follows may change freely.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The settings of the profile were not stored: the folder ") + place
                    + QStringLiteral(" on this computer is a link")))
        << shown.toStdString();
    // Removes the link itself before the fixture clears up; the moved folder is not touched by
    // this.
    ASSERT_TRUE(QFile::remove(place));
}

TEST_F(OptionsPopupTest, SizeEstimatesAreAskedOnlyWhileOpen)
{
    size_t whileOpen = 0;
    run(vl::model::LOCAL, [&whileOpen](QWidget& popup) {
        // Counts from here, so estimates asked for by the opening of the popup do not pass for the
        // one caused by the click.
        const size_t before = calls("vlBackup_StartSizeEstimator");
        press(popup, "photosCheckBox");
        whileOpen = calls("vlBackup_StartSizeEstimator") - before;
        press(popup, "rejectButton");
    });
    EXPECT_GE(whileOpen, 1u);
    const size_t after = calls("vlBackup_StartSizeEstimator");
    // Announces the options once more with the popup closed. The count must stay as it was, which
    // shows that nothing still turns such news into an estimate.
    profile->getOptionModel()->updateOptions();
    EXPECT_EQ(calls("vlBackup_StartSizeEstimator"), after);
}

// Drive settings opened before any estimate asks for one, and shows the size
// chosen when it comes, without a change of the person's.
TEST_F(OptionsPopupTest, DriveSettingsShowsTheChosenSizeWithoutAChange)
{
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("drive"))));
    QFile letter(home + QStringLiteral("/Documents/letter.odt"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    // The file has 4 × 1048576 + 100 = 4194404 bytes. Divided by 1048576 that is about 4.0001,
    // which the popup shows as 4.0. The returned length is checked, as a short write would change
    // the expected text.
    ASSERT_EQ(letter.write(QByteArray(4 * 1048576 + 100, 'x')), 4 * 1048576 + 100);
    // Closing flushes the buffered bytes, so the file has its full size on disk before anything
    // measures it.
    letter.close();
    // Gives the engine the folders made above as its home and drive, so the estimate covers this
    // one file and not the computer's real folders.
    vlBackupControl_SetTreeFolders(
        home.toStdWString().c_str(), folder.filePath(QStringLiteral("drive")).toStdWString().c_str());
    QDomDocument document;
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    QDomElement target = document.createElement(QStringLiteral("target"));
    target.appendChild(document.createTextNode(home));
    targets.appendChild(target);
    document.appendChild(targets);
    profile->getOptionModel()->selectSyncRuleLocation(vl::model::LOCAL);
    profile->getOptionModel()->setTargets(targets.elementsByTagName(QStringLiteral("target")));
    // Every kind of file is taken, so the letter counts whatever its type.
    profile->getOptionModel()->selectAllFiles(true);
    profile->getOptionModel()->selectSomeFiles(false);
    ASSERT_FALSE(profile->getOptionModel()->hasSizeEstimate());

    QString shown;
    size_t asked = 0;
    run(vl::model::LOCAL, [&](QWidget& popup) {
        // Read before the lambda touches anything, so a request counted here comes from opening
        // the popup.
        asked = calls("vlBackup_StartSizeEstimator");
        auto* required = child<QLabel>(popup, "requiredSize");
        // The answer arrives through polling. The test calls the poller slot itself on each pass
        // until the label has the text, instead of waiting for the real timer.
        waitUntil([&] {
            engine->slot_pollerTimer();
            return required->text() == QStringLiteral("4.0");
        });
        shown = required->text();
        press(popup, "rejectButton");
    });
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(shown, QStringLiteral("4.0"));
}

// Builds the dialog directly and never runs its event loop: the button's state follows at once
// from the calls made here.
TEST_F(OptionsPopupTest, ThePopupRefusesApplyWhileTheSelectionDoesNotFit)
{
    AdvancedOptionsWidgetWindow popup(profile, nullptr);
    auto* apply = child<QPushButton>(popup, "okButton");
    popup.getAdvancedSettingWidget()->updateTabList(vl::model::LOCAL);
    driveFree(1);
    // The selection needs 10 × 1048576 = 10485760 bytes, which lies between the two amounts of
    // free space set: with 1 Apply is disabled, with 100 it is enabled.
    profile->getOptionModel()->updateSizeEstimated(quint64(10) * 1048576);
    EXPECT_FALSE(apply->isEnabled());
    driveFree(100);
    // The same estimate is sent again because it is what makes the popup compare; the test does
    // not expect new free space to be noticed without it.
    profile->getOptionModel()->updateSizeEstimated(quint64(10) * 1048576);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(popup.getAdvancedSettingWidget()->width(), 820);
}

TEST_F(OptionsPopupTest, TheAccountBoxOpensThisPopup)
{
    // Registers the popup in a process-wide factory; the account box reaches it through the
    // IOnlineOptionsPopup interface alone.
    AdvancedOptionsWidgetWindow::registerAsOnlineOptionsPopup();
    const auto& factory = vl::view::IOnlineOptionsPopup::factory();
    ASSERT_TRUE(factory);
    QWidget box;
    vl::view::IOnlineOptionsPopup* made = factory(profile, &box);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(qobject_cast<AdvancedOptionsWidgetWindow*>(made->dialog()), nullptr);
    // The parent is also the owner: Qt deletes the dialog together with box, so the test does not
    // delete it.
    EXPECT_EQ(made->dialog()->parent(), &box);
}

} // namespace
} // namespace vl::test
