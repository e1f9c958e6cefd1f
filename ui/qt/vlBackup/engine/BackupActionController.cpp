#include "engine/BackupActionController.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/EngineString.h"
#include "engine/RequestResult.h"
#include "vlBackup.h"

namespace vl::core {

BackupActionController::BackupActionController() = default;

BackupActionController::~BackupActionController() = default;

QSharedPointer<BackupActionController> BackupActionController::getInstance()
{
    return ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_BACKUP)
        .objectCast<BackupActionController>();
}

void BackupActionController::setupEngine() { }

void BackupActionController::startEngine() { }

void BackupActionController::stopEngine() { }

bool BackupActionController::isConfigFound(const QString& path) { return false; }

void BackupActionController::tearDownEngine() { }

void BackupActionController::setBranding(QString branding) { }

void BackupActionController::setProductID(QString productId) { m_productId = productId; }

void BackupActionController::createProfile(QSharedPointer<vl::model::ProfileModel> profile) { }

void BackupActionController::deleteProfile(QSharedPointer<vl::model::ProfileModel> profile) { }

void BackupActionController::loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void BackupActionController::saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void BackupActionController::listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles) { }

bool BackupActionController::readProfile(const QString& name, vl::model::ProfileModel& profile, bool replaceRules)
{
    return false;
}

void BackupActionController::retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void BackupActionController::retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model) { }

void BackupActionController::retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model) { }

void BackupActionController::startSync(QSharedPointer<vl::model::SyncStartModel> model) { }

void BackupActionController::startLiveSync(QSharedPointer<vl::model::SyncStartModel> model) { }

void BackupActionController::stopSync() { }

void BackupActionController::saveOptions(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree) { }

void BackupActionController::cancelModifications() { }

QString BackupActionController::getRootId(QString source, int type) { return {}; }

void BackupActionController::getChildren(
    vl::model::TreeItem* parent, QString source, int type, QString id, int itemTypes, int flag, int device)
{ }

QString BackupActionController::readItems(QString request, int type, QString source) { return {}; }

bool BackupActionController::isFolderInTargets(QString source, QString id, QString parentId) { return true; }

void BackupActionController::getUriInclusionState(QString source, QString id, QString parentId) { }

bool BackupActionController::hasChidlrenIncluded(QString source, QString id, QString parentId) { return false; }

void BackupActionController::excludeTargetFolder(QString source, QString id, QString parentId, bool flag) { }

bool BackupActionController::setCurrentProfile(const QString& name, const QString& password) { return false; }

void BackupActionController::includeTargetFolder(QString source, QString id, QString parentId, bool flag) { }

void BackupActionController::checkForUpdate(QString productId, QString version, QString vendorId,
    QString productIdOfDrive, QString serialNumber, unsigned long first, unsigned long second, QString extra,
    QString folder, QString reason)
{ }

void BackupActionController::startUpdateDownload(QString folder) { }

void BackupActionController::stopDownload() { }

bool BackupActionController::addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

bool BackupActionController::removeItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void BackupActionController::clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore) { }

bool BackupActionController::startRestoreOnFile(
    QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void BackupActionController::stopRestore() { }

void BackupActionController::onlineCreateAccount(QString login, QString password, QString email, QString extra) { }

void BackupActionController::onlineLogin(QString login, QString password) { }

void BackupActionController::startOnlineBackup() { }

void BackupActionController::stopOnlineBackup() { }

void BackupActionController::rescanDevice() { }

bool BackupActionController::changeProfilePassword() { return false; }

QString BackupActionController::onlineGetPurchaseLink() { return {}; }

void BackupActionController::getDeviceCapacity(vl::model::BackupOptionsModel* options, const QString& path) { }

void BackupActionController::startSizeEstimator(QSharedPointer<vl::model::BackupOptionsModel> options) { }

void BackupActionController::stopSizeEstimator() { }

QList<ProfileTupple> BackupActionController::listProfilesForCurrentComputer() { return {}; }

bool BackupActionController::isBrotherProfileExisting() { return !listProfilesForCurrentComputer().isEmpty(); }

void BackupActionController::setProfileManagerDefaultProfile(const QString& name) { }

QList<vl::model::ConnectedDrivesModelv2::DeviceItem> BackupActionController::getLocalDrives(bool skipNtfs)
{
    return vl::model::ConnectedDrivesModelv2::parse_devices(fromEngine(vlBackup_GetLocalDrives()), skipNtfs);
}

QList<vl::model::ConnectedDrivesModelv2::DeviceItem> BackupActionController::refrechLocalDrivesv2(bool skipNtfs)
{
    const QString answer = fromEngine(vlBackup_RefreshLocalDrives());
    if (RequestResult::fromXml(answer).isError())
        vlBackup_ClearLastError();
    return vl::model::ConnectedDrivesModelv2::parse_devices(answer, skipNtfs);
}

QString BackupActionController::getUserDataPath() const { return fromEngine(vlBackup_GetUserAppDataPath()); }

} // namespace vl::core
