#include "view/backup/OptionsPopupLauncher.h"

#include "controller/MainControllerBackup.h"
#include "controller/OnlineBackupController.h"
#include "engine/BackupActionController.h"
#include "model/AbstractProfileManager.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/NeedSyncModel.h"
#include "view/backup/AdvancedOptionsWidgetWindow.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/online/OptionsSnapshot.h"
#include "view/shell/MessageDialog.h"

#include <QScopeGuard>

namespace vl::view {

OptionsPopupLauncher::OptionsPopupLauncher(QSharedPointer<vl::model::BackupProfileModel> profile,
    QSharedPointer<vl::core::BackupActionController> actionController,
    QSharedPointer<vl::controller::MainControllerBackup> controller, QWidget* window)
    : m_profile(std::move(profile))
    , m_actionController(std::move(actionController))
    , m_controller(std::move(controller))
    , m_window(window)
{
    if (m_controller)
        connect(m_controller.data(), &vl::controller::MainControllerBackup::signal_openSyncLogWidget, this,
            &OptionsPopupLauncher::slot_runStarted);
}

OptionsPopupLauncher::~OptionsPopupLauncher()
{
    m_editor.reset();
    m_popup.reset();
}

OptionsPopupLauncher::Outcome OptionsPopupLauncher::showAdvSettingWidget(vl::model::SyncRuleLocation location)
{
    const auto options = m_profile->getOptionModel();
    // What cancel puts back: the options as they are before anything is edited.
    OptionsSnapshot snapshot(m_profile);
    const auto online = vl::controller::OnlineBackupController::getInstance();
    connect(options.data(), &vl::model::BackupOptionsModel::signal_optionsUpdated, this,
        &OptionsPopupLauncher::slot_setSizeEstimator, Qt::UniqueConnection);
    const auto done = qScopeGuard([&] {
        disconnect(options.data(), &vl::model::BackupOptionsModel::signal_optionsUpdated, this,
            &OptionsPopupLauncher::slot_setSizeEstimator);
        // However the popup ended, no options dialog is open any more.
        online->setAdvancedSetting(false);
    });

    options->updateDeviceCapacity();
    m_actionController->refreshLocalHostDao();
    online->setAdvancedSetting(true);
    // The editor's folder tree follows the rule current when it is built.
    options->selectSyncRuleLocation(location);

    m_editor.reset();
    m_popup.reset(new AdvancedOptionsWidgetWindow(m_profile, nullptr));
    m_editor = m_popup->getAdvancedSettingWidget();
    m_editor->slot_localize();
    options->selectSyncRuleLocation(location);
    m_editor->updateTabList(location);
    // The drive's page shows the size chosen as it is now, not only after a change.
    if (location == vl::model::LOCAL)
        options->startSizeEstimator(options);
    vl::model::NeedSyncModel needSync;
    m_editor->registreNeedSyncModel(needSync);

    if (m_window)
        m_popup->move(m_window->geometry().center() - m_popup->rect().center());
    else
        m_popup->centerScreen();
    const QPointer<OptionsPopupLauncher> self(this);
    const int answer = m_popup->exec();
    if (!self)
        return CANCELLED;
    if (answer != 0)
        return apply(location, needSync.isSyncNeeded());
    snapshot.putBack();
    return CANCELLED;
}

OptionsPopupLauncher::Outcome OptionsPopupLauncher::apply(vl::model::SyncRuleLocation location, bool changed)
{
    // Choices made here are the person's, also where the settings had been lost.
    const auto options = m_profile->getOptionModel();
    const bool wasSetUp = options->isSetupDone();
    options->setSetupDone(true);
    if (!m_actionController->saveProfile(m_profile, true)) {
        options->setSetupDone(wasSetUp);
        MessageDialog error(m_window);
        error.setOKCancelButton(VlWindow::OK_BUTTON);
        error.setTypeTitleMessage(VlWindow::ERROR_MESSAGE);
        // The engine's reason, when it gave one, says what the person can mend.
        if (const QString why = m_actionController->lastSaveFailure(); !why.isEmpty())
            error.setInfoText(why);
        else
            error.setInfo(QStringLiteral("QT_BACKUP_BCKP_AN_ERROR_HAS_OCCURED"));
        error.exec();
        return SAVE_FAILED;
    }
    const auto manager = vl::model::ModelLazyFactory::getProfileManager();
    const QString defaultProfile = manager ? manager->getDefaultProfile() : QString();
    m_actionController->setProfileManagerDefaultProfile(defaultProfile);
    m_profile->setDefaultProfile(m_profile->getProfileName() == defaultProfile);
    if (location != vl::model::LOCAL) {
        // New online choices are sent now, as new local ones are backed up
        // now; otherwise the online backup starts when its conditions allow.
        m_actionController->startOnlineBackupRequest(changed);
        return SAVED_AND_ONLINE_REQUESTED;
    }
    if (changed && m_controller) {
        m_controller->slot_actionSync();
        return SAVED_AND_BACKED_UP;
    }
    return SAVED;
}

void OptionsPopupLauncher::slot_runStarted()
{
    if (m_popup && m_popup->isVisible())
        m_popup->done(0);
}

void OptionsPopupLauncher::slot_setSizeEstimator()
{
    const auto options = m_profile->getOptionModel();
    options->startSizeEstimator(options);
}

} // namespace vl::view
