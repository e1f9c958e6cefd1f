/*
 * Serves profile requests through the engine's desktop calls and takes everything else from the
 * base controller. Each request makes one engine call and parses the text that comes back.
 * listProfiles goes further and reads every named profile into a model of its own. Failed listing
 * and moving clear the engine's last error, so that it does not linger for a later call.
 */
#include "engine/DesktopBackupActionController.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "model/BackupProfileModel.h"
#include "parser/ProfileParser.h"
#include "vlBackup.h"

namespace vl::core {

DesktopBackupActionController::DesktopBackupActionController() = default;

DesktopBackupActionController::~DesktopBackupActionController() = default;

// Null when the factory's controller for this product line is not the desktop one, so callers must
// check.
QSharedPointer<DesktopBackupActionController> DesktopBackupActionController::getInstance()
{
    // The desktop class shares its base's meta-object: only a dynamic cast tells them apart.
    QSharedPointer<IActionController> controller
        = ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_BACKUP);
    return qSharedPointerDynamicCast<DesktopBackupActionController>(controller);
}

// Appends to the caller's list without emptying it. The signal follows a listing that worked; an
// error answer returns early, with no signal.
void DesktopBackupActionController::listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles)
{
    const QString answer = fromEngine(vlBackupDesktop_ListProfiles());
    const RequestResult result = RequestResult::fromXml(answer);
    if (result.isError()) {
        vlBackup_ClearLastError();
        return;
    }
    // The map sorts by name and keeps one entry per name, which gives the profiles their order.
    QMap<QString, bool> available;
    vl::parser::ProfileParser::loadListDesktop(answer, available);
    for (auto it = available.cbegin(); it != available.cend(); ++it) {
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        // A profile that cannot be read is left out, and the rest are still listed.
        if (!readProfile(it.key(), *profile, false))
            continue;
        profile->setAvailable(it.value());
        profiles.append(profile);
    }
    emit signal_requestProcessed(REQUEST_LIST_PROFILES, result);
}

QList<ProfileTupple> DesktopBackupActionController::listProfilesForCurrentComputer()
{
    QList<ProfileTupple> profiles;
    vl::parser::ProfileParser::loadDefaultProfileList(fromEngine(vlBackupDesktop_ListProfilesExt(L"")), profiles);
    return profiles;
}

void DesktopBackupActionController::setProfileManagerDefaultProfile(const QString&) { }

bool DesktopBackupActionController::moveCurrentProfile(const QDir& destination)
{
    const QString answer = fromEngine(vlBackupDesktop_MoveCurrentProfile(EngineString(destination.absolutePath())));
    if (RequestResult::fromXml(answer).isError()) {
        vlBackup_ClearLastError();
        return false;
    }
    return true;
}

} // namespace vl::core
