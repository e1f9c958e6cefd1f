#include "engine/SyncActionController.h"

#include "engine/ActionControllerLazyFactory.h"

namespace vl::core {

SyncActionController::SyncActionController() = default;

SyncActionController::~SyncActionController() = default;

QSharedPointer<SyncActionController> SyncActionController::getInstance()
{
    return ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_SYNC)
        .objectCast<SyncActionController>();
}

void SyncActionController::setupEngine() { }

void SyncActionController::startEngine() { }

void SyncActionController::stopEngine() { }

bool SyncActionController::isConfigFound(const QString& path) { return false; }

void SyncActionController::tearDownEngine() { }

void SyncActionController::setBranding(QString branding) { }

void SyncActionController::setProductID(QString productId) { }

void SyncActionController::createProfile(QSharedPointer<vl::model::ProfileModel> profile) { }

void SyncActionController::deleteProfile(QSharedPointer<vl::model::ProfileModel> profile) { }

void SyncActionController::loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void SyncActionController::saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) { }

void SyncActionController::listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles) { }

bool SyncActionController::readProfile(const QString& name, vl::model::ProfileModel& profile, bool replaceRules)
{
    return false;
}

void SyncActionController::retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model) { }

void SyncActionController::retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model) { }

void SyncActionController::retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void SyncActionController::retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model) { }

void SyncActionController::retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model) { }

void SyncActionController::retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model) { }

void SyncActionController::retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model) { }

void SyncActionController::retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model) { }

void SyncActionController::startSync(QSharedPointer<vl::model::SyncStartModel> model) { }

void SyncActionController::startLiveSync(QSharedPointer<vl::model::SyncStartModel> model) { }

void SyncActionController::stopSync() { }

void SyncActionController::saveOptions(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree) { }

void SyncActionController::cancelModifications() { }

QString SyncActionController::getRootId(QString source, int type) { return {}; }

void SyncActionController::getChildren(
    vl::model::TreeItem* parent, QString source, int type, QString id, int itemTypes, int flag, int device)
{ }

QString SyncActionController::readItems(QString request, int type, QString source) { return {}; }

bool SyncActionController::isFolderInTargets(QString source, QString id, QString parentId) { return false; }

void SyncActionController::getUriInclusionState(QString source, QString id, QString parentId) { }

bool SyncActionController::hasChidlrenIncluded(QString source, QString id, QString parentId) { return false; }

void SyncActionController::excludeTargetFolder(QString source, QString id, QString parentId, bool flag) { }

bool SyncActionController::setCurrentProfile(const QString& name, const QString& password) { return false; }

void SyncActionController::includeTargetFolder(QString source, QString id, QString parentId, bool flag) { }

void SyncActionController::checkForUpdate(QString productId, QString version, QString vendorId,
    QString productIdOfDrive, QString serialNumber, unsigned long first, unsigned long second, QString extra,
    QString folder, QString reason)
{ }

void SyncActionController::startUpdateDownload(QString folder) { }

void SyncActionController::stopDownload() { }

bool SyncActionController::addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

bool SyncActionController::removeItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void SyncActionController::clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore) { }

bool SyncActionController::startRestoreOnFile(
    QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
{
    return false;
}

void SyncActionController::stopRestore() { }

void SyncActionController::onlineCreateAccount(QString login, QString password, QString email, QString extra) { }

void SyncActionController::onlineLogin(QString login, QString password) { }

void SyncActionController::startOnlineBackup() { }

void SyncActionController::stopOnlineBackup() { }

void SyncActionController::rescanDevice() { }

bool SyncActionController::changeProfilePassword() { return false; }

QString SyncActionController::onlineGetPurchaseLink() { return {}; }

} // namespace vl::core
