/*
 * Tracks whether the backup application is installed and whether profiles exist on this computer,
 * and starts the application after its installer has succeeded. An engine start only marks the
 * state as unread; the reading happens in readState, either at once or, while the hold is on, when
 * a getter or releaseStateRead asks for it. Methods that change the state themselves call
 * readState first, so that a pending read cannot overwrite their result later.
 */
#include "model/BackupManagerInstallationModel.h"

#include "core/BrandingSingleton.h"
#include "core/DetachedProcess.h"
#include "core/PathTool.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"

#include <QFileInfo>

namespace vl::model {

BackupManagerInstallationModel::BackupManagerInstallationModel()
{
    connect(vl::core::AppActionController::getInstance().data(),
        &vl::core::AppActionController::signal_applicationInstallerEnd, this,
        &BackupManagerInstallationModel::slot_applicationInstallerEnd);
    if (const auto backup = vl::core::BackupActionController::getInstance())
        connect(backup.data(), &vl::core::IActionController::signal_requestProcessed, this,
            &BackupManagerInstallationModel::slot_requestProcessed);
    if (const auto current
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT))
        connect(current.data(), &vl::core::IActionController::signal_engineStarted, this,
            &BackupManagerInstallationModel::slot_engineStarted);
}

bool BackupManagerInstallationModel::isInstalled() const
{
    readState();
    return state_ == PROFILE_MANAGER_INSTALLED_NO_PROFILE || state_ == PROFILE_MANAGER_INSTALLED_WITH_PROFILES;
}

int BackupManagerInstallationModel::getState() const
{
    readState();
    return state_;
}

bool BackupManagerInstallationModel::isDefaultProfile() const
{
    readState();
    return isDefaultProfile_;
}

void BackupManagerInstallationModel::setDefaultProfile(bool isDefault)
{
    // A read left for later must not undo this choice.
    readState();
    AbstractProfileManager::setDefaultProfile(isDefault);
}

void BackupManagerInstallationModel::slot_engineStarted()
{
    unread_ = true;
    // With the hold on, unread_ stays true and the next getter pays for the read; a listener that
    // calls getState on the dataChanged below triggers it at once.
    if (!readHeld_)
        readState();
    emit dataChanged();
}

void BackupManagerInstallationModel::releaseStateRead()
{
    readHeld_ = false;
    readState();
}

void BackupManagerInstallationModel::readState() const
{
    if (!unread_)
        return;
    // Cleared before the read, so a getter called while it runs returns at the guard above instead
    // of recursing.
    unread_ = false;
    // What the engine's start tells, kept as the engine's start found it.
    auto* self = const_cast<BackupManagerInstallationModel*>(this);
    const auto backup = vl::core::BackupActionController::getInstance();
    // Without a controller this counts as no other profile, which also makes isDefaultProfile_
    // true at the end.
    self->brotherProfileExisting_ = backup && backup->isBrotherProfileExisting();
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding || !branding->useBackupManager())
        self->state_ = PROFILE_MANAGER_NOT_USED;
    else if (!vl::core::AppActionController::getInstance()->isManagerInstalled())
        self->state_ = PROFILE_MANAGER_NOT_INSTALLED;
    else
        self->state_
            = brotherProfileExisting_ ? PROFILE_MANAGER_INSTALLED_WITH_PROFILES : PROFILE_MANAGER_INSTALLED_NO_PROFILE;
    // The first profile on a computer becomes the agent's default.
    self->isDefaultProfile_ = !brotherProfileExisting_;
}

void BackupManagerInstallationModel::slot_applicationInstallerEnd(bool success, const QString& path)
{
    // Settles a pending read first: the branches below need brotherProfileExisting_ as the engine
    // reported it.
    readState();
    if (!success) {
        state_ = PROFILE_MANAGER_INSTALL_FAILED;
    } else if (!brotherProfileExisting_) {
        state_ = PROFILE_MANAGER_INSTALLED_NO_PROFILE;
        isDefaultProfile_ = true;
    } else {
        state_ = PROFILE_MANAGER_INSTALLED_WITH_PROFILES;
    }
    emit dataChanged();

    if (success && !path.isEmpty()) {
        const QFileInfo bundle(path);
        const QFileInfo executable = vl::core::PathTool::getExecutableFile(bundle);
        // The working directory is the folder holding the bundle: for a path /opt/app/Tool it is
        // /opt/app.
        vl::core::DetachedProcess::start(
            executable.absoluteFilePath(), { QStringLiteral("--no-autoscan") }, bundle.absolutePath());
    }
}

} // namespace vl::model
