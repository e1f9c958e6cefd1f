/*
 * Drives the setup wizard as a state machine, from the welcome page through installation, profile
 * and options to the first backup. Pages report through slots, and changeStep() answers with
 * signals that set the buttons, the visual step and the page. Creating and opening a profile runs
 * on a worker thread, one job at a time, whose answer returns to the window's thread through an
 * eventfd and a mutex-guarded slot. Once the engine reports the profile loaded, profileLoaded()
 * saves the options and picks the next page. Message dialogs run their own event loop, during
 * which the wizard may be destroyed, so code that goes on after one must check that it still
 * exists.
 */
#include "controller/BackupSetupController.h"

#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "controller/OnlineBackupController.h"
#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/AbstractProfileManager.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

#include <QDir>
#include <QPointer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vl::controller {

using vl::core::VlApplication;
using namespace vl::view;

namespace {

// The status passed to the exit hook when Next arrives in SETUP_RUN.
constexpr int kSetupExitStatus = 234;

// The process ends at once: no engine stop, no teardown, no static
// destructors racing the engine's threads.
void endProcess(int status)
{
    // std::_Exit() does not flush the stdio buffers, so output still waiting in them would be lost
    // without this.
    std::fflush(nullptr);
    std::_Exit(status);
}

// Holds the replaceable way to end the process. Being a static inside the function, it is set up
// on first use, whatever the order in which other statics are initialised.
BackupSetupController::ProcessExit& processExit()
{
    static BackupSetupController::ProcessExit exit = endProcess;
    return exit;
}

// May be null, so the users in this file test the pointer before calling it.
QSharedPointer<vl::branding::IBranding> branding() { return vl::branding::BrandingSingleton::getBranding(); }

bool skipBasicOptions()
{
    const auto current = branding();
    return current && current->skipBasicOptions();
}

} // namespace

BackupSetupController::BackupSetupController(bool installedFlag, bool engineStartedFlag, bool withParent)
    : installed(installedFlag)
    , openedWithParent(withParent)
    , engineStarted(engineStartedFlag)
{
    actionController = vl::core::BackupActionController::getInstance();
    appActionController = vl::core::AppActionController::getInstance();
    profileModel = QSharedPointer<vl::model::BackupProfileModel>::create();
    // The login model shares this very object and not a copy, so changes made through either are
    // seen by both.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profileModel);
    connect(actionController.data(), &vl::core::IActionController::signal_requestProcessed, this,
        &BackupSetupController::slot_processRequestResult);
    connect(actionController.data(), &vl::core::BackupActionController::signal_migration, this,
        &BackupSetupController::slot_processMigration);
}

BackupSetupController::~BackupSetupController()
{
    // A key being made finishes first; its answer then goes nowhere.
    if (keyWork.joinable())
        keyWork.join();
    // The notifier must go before the descriptor it watches is closed. The worker has been joined
    // by now, so nothing can write to the descriptor any more.
    keyDoneWatch.reset();
    if (keyDone >= 0)
        ::close(keyDone);
    profileModel.reset();
    appActionController.reset();
    actionController.reset();
}

void BackupSetupController::setProcessExit(ProcessExit exit)
{
    // An empty function restores the default, so the hook can be called without a test.
    processExit() = exit ? std::move(exit) : ProcessExit(endProcess);
}

QStringList BackupSetupController::getStepList()
{
    // The order and the number of names must agree with the visual steps in changeStep():
    // installed gives welcome 1, option 2, backup 3; otherwise install is 2, and option and backup
    // move to 3 and 4.
    QStringList steps { QStringLiteral("welcome") };
    if (!installed)
        steps << QStringLiteral("install");
    steps << QStringLiteral("option") << QStringLiteral("backup");
    return steps;
}

void BackupSetupController::start()
{
    // Only an installed program starts the engine here. On a fresh install installEnd() does so,
    // after the files have been copied.
    if (installed && !engineStarted)
        actionController->startEngine();
    // A wizard opened from a parent skips the welcome page and begins with the first page that has
    // work to do.
    if (!openedWithParent)
        changeStep(SETUP_WELCOME);
    else
        changeStep(installed ? SETUP_PROFILE : SETUP_INSTALL);
}

void BackupSetupController::changeStep(setupState_t newState)
{
    // Set before any signal is emitted, so a receiver that calls back into the wizard already
    // meets the new state.
    state = newState;
    const QString next = QStringLiteral("QT_SYNC_BUTTON_NEXT");
    // Without an install page the profile page is the second visual step, otherwise the third. The
    // options and online pages share that number.
    const setupStep_t profileStep = installed ? 2 : 3;
    switch (newState) {
    case SETUP_WELCOME:
        emit signal_showNext(true);
        emit signal_showBack(false);
        emit signal_changeNextName(next);
        // Next stays disabled until slot_checkEulaWelcome() reports that the terms are accepted.
        emit signal_enableNext(false);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(1);
        break;
    case SETUP_INSTALL:
        emit signal_showNext(true);
        // Next stays disabled until slot_dirSelected() reports a choice.
        emit signal_enableNext(false);
        emit signal_changeNextName(next);
        emit signal_showBack(true);
        emit signal_enableBack(true);
        emit signal_changeVisualStep(2);
        break;
    case SETUP_PROFILE:
        emit signal_showNext(true);
        emit signal_enableNext(true);
        emit signal_changeNextName(skipBasicOptions() ? QStringLiteral("QT_BACKUP_AND_INSTALL") : next);
        emit signal_showBack(true);
        // Back is offered only to an installed program. Otherwise this page comes after the
        // copying, which is not to be repeated.
        emit signal_enableBack(installed);
        emit signal_changeVisualStep(profileStep);
        break;
    case SETUP_ONLINE_OR_SERVICES:
        // Takes down the please-wait that slot_nextSteps() raised when it left the options page.
        // Apart from that, the two pages have the same buttons.
        emit signal_hidePleaseWait();
        [[fallthrough]];
    case SETUP_OPTIONS:
        emit signal_showNext(true);
        emit signal_enableNext(true);
        emit signal_changeNextName(next);
        emit signal_showBack(true);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(profileStep);
        break;
    case SETUP_RUN:
        emit signal_showNext(false);
        emit signal_enableNext(false);
        emit signal_showBack(false);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(installed ? 3 : 4);
        break;
    default:
        return;
    }
    // Sent last, so the buttons are already right when the page appears. A state not listed above
    // returns earlier and shows no page.
    emit signal_changeWidget(newState);
}

void BackupSetupController::slot_nextSteps()
{
    // A job is running for this very page, so further clicks are ignored; a second one would start
    // another creation of the same profile. workingOn is empty while no job runs.
    if (workingOn == state)
        return;
    switch (state) {
    case SETUP_WELCOME:
        if (installed)
            installEnd();
        else
            changeStep(SETUP_INSTALL);
        break;
    case SETUP_INSTALL:
        // The install page answers through slot_dirCommited() when a drive is selected.
        emit signal_installDriveSelected();
        break;
    case SETUP_PROFILE:
        // A profile whose setup is already done needs no creation, so it is saved and backed up
        // directly.
        if (!profileModel->getOptionModel()->isSetupDone()) {
            emit signal_preCreateProfile();
            createProfile();
        } else {
            saveAndBackUp();
        }
        break;
    case SETUP_ONLINE_OR_SERVICES:
        // Saving writes the profile's records, on its drive too, which takes a moment on a busy computer: the
        // wizard shows it works.
        emit signal_showPleaseWait();
        saveAndBackUp();
        break;
    case SETUP_OPTIONS: {
        emit signal_showPleaseWait();
        // Set before saving, so that the stored options already carry the mark.
        profileModel->getOptionModel()->setSetupDone(true);
        // A failed save shows a message, and the wizard may be destroyed while that is open. The
        // guard keeps changeStep() from running on a deleted object.
        const QPointer<BackupSetupController> self(this);
        (void)saveOptions();
        if (self)
            changeStep(SETUP_ONLINE_OR_SERVICES);
        break;
    }
    case SETUP_RUN:
        // Leaves through the exit hook instead of a normal quit, so by default no destructors run
        // while the engine's threads are still working.
        processExit()(kSetupExitStatus);
        break;
    default:
        break;
    }
}

void BackupSetupController::slot_backSteps()
{
    if (workingOn == state)
        return;
    // Only the install and profile pages have a way back. From any other state the call does
    // nothing.
    if (state == SETUP_INSTALL)
        changeStep(SETUP_WELCOME);
    else if (state == SETUP_PROFILE)
        changeStep(installed ? SETUP_WELCOME : SETUP_INSTALL);
}

void BackupSetupController::slot_checkEulaWelcome(bool accepted) { emit signal_enableNext(accepted); }

void BackupSetupController::slot_dirSelected() { emit signal_enableNext(true); }

void BackupSetupController::slot_validateProfile(bool valid) { emit signal_enableNext(valid); }

// Read in profileLoaded(), where it decides whether the options page is shown, so it takes effect
// only if chosen before the profile is loaded.
void BackupSetupController::slot_customModeSelection(bool custom) { simpleMode = !custom; }

void BackupSetupController::slot_processMigration(bool done)
{
    // The signal comes with false while the migration is going on and with true at its end.
    if (done)
        emit signal_hidePleaseWait();
    else
        emit signal_showPleaseWait();
}

void BackupSetupController::slot_stopAction() { actionController->stopSync(); }

void BackupSetupController::slot_closeApplication() { VlApplication::quit(false); }

void BackupSetupController::slot_managerInstallClicked()
{
    const auto current = branding();
    // With automatic installation of the manager the click also counts as Next; otherwise it has
    // no effect here.
    if (current && current->autoInstallBackupManager())
        slot_nextSteps();
}

void BackupSetupController::slot_dirCommited()
{
    emit signal_showPleaseWait();
    QString destination = vl::core::InstallPathSingleton::getInstallPath();
    // The destination is passed on with a closing separator: "/opt/app" becomes "/opt/app/", and a
    // path that already has one is not given a second.
    if (!destination.endsWith(QDir::separator()))
        destination += QDir::separator();
    const QString source = vl::core::InstallPathSingleton::getCurrentExecutablePath();
    // On success the please-wait stays up: installEnd() starts the engine if necessary, and the
    // REQUEST_ENGINE_STARTED answer takes it down.
    if (vl::core::BackupActionController::getInstance()->copyFile(source, destination)) {
        installEnd();
        return;
    }
    // The message runs the event loop: the wizard may be closed meanwhile.
    const QPointer<BackupSetupController> self(this);
    showMessage(QStringLiteral("QT_BACKUP_BCKP_POP_INSTALL_FAILED"), IMessageDialog::WARNING_MESSAGE);
    if (self)
        emit signal_hidePleaseWait();
}

void BackupSetupController::installEnd()
{
    if (!engineStarted)
        actionController->startEngine();
    // Options that are already marked as set up lead straight to the backup, without a profile
    // page.
    if (profileModel->getOptionModel()->isSetupDone()) {
        saveAndBackUp();
        return;
    }
    // An autoLogin of 0 means that the user fills in the profile page. Any other value creates the
    // profile from the command line's login policy.
    if (VlApplication::commandLine.getLoginPolicy().autoLogin == 0)
        changeStep(SETUP_PROFILE);
    else
        autoCreateProfile();
}

void BackupSetupController::createProfile()
{
    emit signal_showPleaseWait();
    // Name, password and hint are copied on this thread, so the worker never touches the model,
    // which the window may change meanwhile.
    offWindowThread(
        [name = profileModel->getProfileName(), password = profileModel->getProfilePassword1(),
            hint = profileModel->getProfileHint()] {
            return vl::core::BackupActionController::makeProfile(name, password, hint);
        },
        &BackupSetupController::profileCreated);
}

void BackupSetupController::offWindowThread(
    std::function<vl::core::RequestResult()> work, void (BackupSetupController::*done)(const vl::core::RequestResult&))
{
    // Remembers the page the job belongs to. While it is shown, slot_nextSteps() and
    // slot_backSteps() do nothing.
    workingOn = state;
    keyAnswerTaker = done;
    // The counter and its notifier are made once and serve all later jobs. If eventfd() fails,
    // keyDone stays negative and the worker uses the queued call at its end instead.
    if (keyDone < 0) {
        // Non-blocking, so that the read in slot_keyWorkDone() cannot hang the window when the
        // counter is zero.
        keyDone = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (keyDone >= 0) {
            keyDoneWatch = std::make_unique<QSocketNotifier>(keyDone, QSocketNotifier::Read);
            connect(keyDoneWatch.get(), &QSocketNotifier::activated, this, &BackupSetupController::slot_keyWorkDone);
        }
    }
    // The job before has handed its answer over: its thread is ending.
    if (keyWork.joinable())
        keyWork.join();
    // `this` outlives the job: the destructor waits for it.
    keyWork = std::thread([this, work = std::move(work)] {
        // The long work runs without the lock. Only the hand-over of the answer takes it, so the
        // window's thread does not wait for the work itself.
        vl::core::RequestResult answer = work();
        {
            const std::lock_guard lock(keyAnswerMutex);
            keyAnswer = std::move(answer);
        }
        // The window's thread is woken through the counter it watches: nothing
        // of Qt is made on this thread, whose hand-over through Qt's queue
        // would go under a lock ThreadSanitizer cannot see.
        const std::uint64_t one = 1;
        // Covers both a missing counter and a failed write. An answer that wakes nobody would
        // leave the page blocked by workingOn.
        if (keyDone < 0 || ::write(keyDone, &one, sizeof one) != ssize_t(sizeof one))
            QMetaObject::invokeMethod(this, "slot_keyWorkDone", Qt::QueuedConnection);
    });
}

void BackupSetupController::slot_keyWorkDone()
{
    // Reading sets the counter back to zero. Without it the descriptor would stay readable and the
    // notifier would fire again and again.
    std::uint64_t woken = 0;
    if (keyDone >= 0)
        (void)::read(keyDone, &woken, sizeof woken);
    std::optional<vl::core::RequestResult> answer;
    {
        const std::lock_guard lock(keyAnswerMutex);
        // The answer is taken out under the lock and used after it is released, so the callback
        // can start another job. The swap also leaves keyAnswer empty for that job.
        answer.swap(keyAnswer);
    }
    // A wake-up with no answer waiting is ignored, so an answer is handed on only once.
    if (!answer)
        return;
    // Must come before the callback: profileCreated() starts the next job, which sets workingOn
    // again, and clearing it afterwards would unblock the page while that job runs.
    workingOn.reset();
    (this->*keyAnswerTaker)(*answer);
}

void BackupSetupController::autoCreateProfile()
{
    // Takes the place of the profile page: the model is filled from the login policy, with no hint
    // set, and then follows the same path as a profile typed by hand.
    const auto& policy = VlApplication::commandLine.getLoginPolicy();
    profileModel->setProfileName(policy.profile);
    profileModel->setProfilePassword1(policy.password);
    createProfile();
}

bool BackupSetupController::saveOptions()
{
    // On failure the message runs an event loop before false is returned, so a caller must not
    // touch its members afterwards without checking that the wizard still exists.
    if (!actionController->saveProfile(profileModel, true)) {
        emit signal_hidePleaseWait();
        showMessage(QStringLiteral("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED"), IMessageDialog::ERROR_MESSAGE);
        return false;
    }
    if (const auto manager = vl::model::ModelLazyFactory::getProfileManager())
        actionController->setProfileManagerDefaultProfile(manager->getDefaultProfile());
    return true;
}

void BackupSetupController::saveAndBackUp()
{
    // After a failure there is neither a backup nor a page change, and nothing of this object is
    // touched, since it may have gone while the message was open.
    if (!saveOptions())
        return;
    backupStart();
    changeStep(SETUP_RUN);
}

bool BackupSetupController::readProfile()
{
    if (!actionController || !profileModel)
        return false;
    if (!actionController->readProfile(profileModel->getProfileName(), *profileModel, false))
        return false;
    const auto options = profileModel->getOptionModel();
    if (!options)
        return false;
    // Done only after a successful read, on the options that belong to the profile just loaded.
    options->selectSyncRuleLocation(vl::model::LOCAL);
    return true;
}

void BackupSetupController::backupStart()
{
    emit signal_hidePleaseWait();
    // Live mode needs both the option and a host id that matches the host model. A live profile
    // with another host id gets an ordinary sync.
    const bool live = profileModel->getOptionModel()->isLiveBackup()
        && vl::model::ModelLazyFactory::getHostInfoModel()->isHost(profileModel->getHostId());
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    if (live)
        actionController->startLiveSync(run);
    else
        actionController->startSync(run);
}

void BackupSetupController::switchOnlineWidget()
{
    OnlineBackupController::getInstance()->changeOnlineState(profileModel->isOnlineLogged());
}

void BackupSetupController::slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result)
{
    switch (type) {
    case vl::core::REQUEST_ENGINE_STARTED:
        emit signal_hidePleaseWait();
        // Only a success sets the flag, so after a failed start installEnd() tries again.
        if (!result.isError())
            engineStarted = true;
        break;
    case vl::core::REQUEST_CREATE_PROFILE:
        profileCreated(result);
        break;
    case vl::core::REQUEST_LOAD_PROFILE: {
        // Loading can end in a message from saveOptions(), during which the wizard may be
        // destroyed; the last signal is sent only if it still exists.
        const QPointer<BackupSetupController> self(this);
        // An engine error and an unreadable profile are both reported through the same signal, so
        // the page has one place to show failures. Only a profile that was read goes on to
        // profileLoaded().
        if (result.isError())
            emit signal_profileCreationError(result);
        else if (!readProfile())
            emit signal_profileCreationError(vl::core::RequestResult::fromValue(
                QStringLiteral("00"), QStringLiteral("MEDIUM"), QStringLiteral("Can't read profile")));
        else
            profileLoaded();
        if (self)
            emit signal_hidePleaseWait();
        break;
    }
    case vl::core::REQUEST_OPTIONS_FILE_MISSING:
        showMessage(QStringLiteral("QT_BCK_ERROR_LOADING_DLL"), IMessageDialog::ERROR_MESSAGE);
        // Reached once the message has been closed; the wizard does not go on without the options
        // file.
        VlApplication::quit(false);
        break;
    default:
        break;
    }
}

void BackupSetupController::profileCreated(const vl::core::RequestResult& result)
{
    if (result.isError()) {
        emit signal_hidePleaseWait();
        emit signal_profileCreationError(result);
        return;
    }
    const auto manager = vl::model::ModelLazyFactory::getProfileManager();
    const auto current = branding();
    // The manager is installed only if it is not there yet, and only when the branding demands it
    // or the user asked for it.
    if (manager && !manager->isInstalled()
        && ((current && current->autoInstallBackupManager()) || manager->installAsked())) {
        appActionController->installManagerSoftware();
        // Set before the isDefaultProfile() test below, so that a profile created together with
        // the manager can be recorded as the default in the same pass.
        manager->setDefaultProfile(true);
    }
    const QString name = profileModel->getProfileName();
    if (manager && manager->isDefaultProfile()) {
        actionController->setProfileManagerDefaultProfile(name);
        manager->setDefaultProfile(name);
    }
    // The wizard goes on when the engine reports the profile loaded; the
    // please-wait stays until then.
    offWindowThread(
        [name, password = profileModel->getProfilePassword1()] {
            // Turns the plain yes or no into the answer type of the worker. A default-made result
            // stands for success, which profileOpened() recognises by isError() being false.
            return vl::core::BackupActionController::openProfile(name, password)
                ? vl::core::RequestResult()
                : vl::core::RequestResult::fromValue(
                    QStringLiteral("00"), QStringLiteral("MEDIUM"), QStringLiteral("Can't open profile"));
        },
        &BackupSetupController::profileOpened);
}

void BackupSetupController::profileOpened(const vl::core::RequestResult& result)
{
    // A refusal here would leave the please-wait overlay up for ever.
    if (!result.isError())
        return;
    emit signal_hidePleaseWait();
    emit signal_profileCreationError(result);
}

void BackupSetupController::profileLoaded()
{
    switchOnlineWidget();
    const auto options = profileModel->getOptionModel();
    // A profile that was set up before only has its online state refreshed; its options are
    // neither changed nor saved here.
    if (options->isSetupDone())
        return;
    // The branding's options and the done mark are applied before saveOptions(), so that both are
    // part of what is stored.
    if (const auto current = branding())
        current->applyBrandingSpecificOptions(options);
    options->setSetupDone(true);
    const QPointer<BackupSetupController> self(this);
    const bool saved = saveOptions();
    if (!self)
        return;
    // Custom mode comes first and leads to the options page. Simple mode goes to the online page,
    // unless the branding skips the basic options; only then does the backup follow without
    // another page.
    if (!simpleMode) {
        changeStep(SETUP_OPTIONS);
        actionController->startSizeEstimator(options);
        return;
    }
    if (!skipBasicOptions()) {
        changeStep(SETUP_ONLINE_OR_SERVICES);
        return;
    }
    // No backup after a failed save: the profile page stays for another try.
    if (!saved)
        return;
    const auto current = branding();
    if (current && current->isBackupDesktop()) {
        // The desktop wizard's first backup starts once the profile has moved to the drive.
        changeStep(SETUP_INSTALL);
        return;
    }
    changeStep(SETUP_RUN);
    backupStart();
}

void BackupSetupController::showMessage(const QString& key, int type)
{
    const auto dialog = IWindowFactory::getInstance()->createMessageDialog(nullptr);
    dialog->setOKCancelButton(IMessageDialog::OK_BUTTON);
    dialog->setTypeTitleMessage(static_cast<IMessageDialog::TypeMessage>(type));
    dialog->setInfo(key);
    // Blocks until the user answers while events are still delivered, so the wizard can be
    // destroyed before this returns.
    dialog->exec();
}

} // namespace vl::controller
