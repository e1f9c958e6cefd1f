/*
 * Runs the desktop wizard as a small state machine: changeStep() records the page and sets up its
 * buttons, and the Next and Back slots choose the following page from that record. The wizard
 * begins at the profile page once the engine is up. Next there calls the base's createProfile();
 * from the options page the way leads through the online page to the drive choice. Committing a
 * drive moves the profile's data, starts the backup and shows the run page.
 */
#include "controller/DesktopSetupController.h"

#include "controller/IMessageDialog.h"
#include "core/InstallPathSingleton.h"
#include "engine/DesktopBackupActionController.h"

#include <QDir>
#include <QFileInfo>

namespace vl::controller {

using namespace vl::view;

DesktopSetupController::DesktopSetupController()
    : BackupSetupController(false, false, false)
{
    // Connected here, ahead of start(), so that an engine reporting at once still brings up the
    // profile page.
    connect(actionController.data(), &vl::core::IActionController::signal_engineStarted, this,
        &DesktopSetupController::slot_engineStarted);
}

DesktopSetupController::~DesktopSetupController() = default;

QStringList DesktopSetupController::getStepList()
{
    // The order matters: changeStep() sends positions counted from 1, so "option" is 1, "install"
    // 2 and "backup" 3.
    return { QStringLiteral("option"), QStringLiteral("install"), QStringLiteral("backup") };
}

void DesktopSetupController::start()
{
    if (engineStarted)
        changeStep(SETUP_PROFILE);
    else
        actionController->startEngine();
}

void DesktopSetupController::slot_engineStarted() { changeStep(SETUP_PROFILE); }

void DesktopSetupController::changeStep(setupState_t newState)
{
    // Recorded before the signals go out, so a directly connected slot that calls getState()
    // already sees the new page.
    state = newState;
    const QString next = QStringLiteral("QT_SYNC_BUTTON_NEXT");
    switch (newState) {
    case SETUP_INSTALL:
        emit signal_showNext(true);
        emit signal_enableNext(false);
        emit signal_changeNextName(QStringLiteral("QT_BACKUP_AND_INSTALL"));
        emit signal_showBack(true);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(2);
        break;
    case SETUP_PROFILE:
        emit signal_showNext(true);
        emit signal_enableNext(true);
        emit signal_changeNextName(next);
        emit signal_showBack(false);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(1);
        break;
    case SETUP_ONLINE_OR_SERVICES:
        emit signal_hidePleaseWait();
        emit signal_showNext(true);
        emit signal_enableNext(true);
        emit signal_changeNextName(next);
        emit signal_showBack(true);
        // Back leads to the options page, which belongs to the custom mode only; slot_backSteps()
        // tests the same condition.
        emit signal_enableBack(!simpleMode);
        emit signal_changeVisualStep(1);
        break;
    case SETUP_OPTIONS:
        emit signal_showNext(true);
        emit signal_enableNext(true);
        emit signal_changeNextName(next);
        emit signal_showBack(true);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(1);
        break;
    case SETUP_RUN:
        emit signal_showNext(false);
        emit signal_enableNext(false);
        emit signal_showBack(false);
        emit signal_enableBack(false);
        emit signal_changeVisualStep(3);
        break;
    default:
        return;
    }
    emit signal_changeWidget(newState);
}

void DesktopSetupController::slot_nextSteps()
{
    switch (state) {
    case SETUP_INSTALL:
        // The page does not change here; slot_dirCommited() shows the run page after the data has
        // been moved.
        emit signal_installDriveSelected();
        break;
    case SETUP_PROFILE:
        createProfile();
        break;
    case SETUP_ONLINE_OR_SERVICES:
        changeStep(SETUP_INSTALL);
        break;
    case SETUP_OPTIONS:
        changeStep(SETUP_ONLINE_OR_SERVICES);
        break;
    default:
        // The run page does not end the process here.
        break;
    }
}

void DesktopSetupController::slot_backSteps()
{
    if (state == SETUP_ONLINE_OR_SERVICES && !simpleMode)
        changeStep(SETUP_OPTIONS);
}

void DesktopSetupController::slot_dirCommited()
{
    const auto desktop = vl::core::DesktopBackupActionController::getInstance();
    const QString path = vl::core::InstallPathSingleton::getInstallPath();
    // A drive that has gone (or no choice at all, which QDir reads as the
    // working folder) must not receive the profile's data.
    const bool exists = !path.isEmpty() && QFileInfo(path).isDir();
    // The tests run left to right, so nothing is moved without a controller and an existing
    // folder. The backup starts only after the move has succeeded.
    if (desktop && exists && desktop->moveCurrentProfile(QDir(path))) {
        backupStart();
        emit signal_hidePleaseWait();
        changeStep(SETUP_RUN);
        return;
    }
    // The wait display goes first because the message is modal and would otherwise open with it
    // still showing. The state is left alone, so the wizard stays on its page.
    emit signal_hidePleaseWait();
    showMessage(QStringLiteral("QT_BACKUP_BCKP_POP_INSTALL_FAILED"), IMessageDialog::ERROR_MESSAGE);
}

} // namespace vl::controller
