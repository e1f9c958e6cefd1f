#pragma once

#include "engine/IActionController.h"
#include "engine/ProfileTupple.h"
#include "model/ConnectedDrivesModelv2.h"

namespace vl::model {
class BackupOptionsModel;
} // namespace vl::model

namespace vl::core {

// The backup engine's controller (the vlBackup_ family).
class BackupActionController : public IActionController
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupActionController)

public:
    BackupActionController();
    ~BackupActionController() override;

    // The controller of the backup line; the desktop controller in that personality.
    [[nodiscard]] static QSharedPointer<BackupActionController> getInstance();

    void setupEngine() override;
    void startEngine() override;
    void stopEngine() override;
    bool isConfigFound(const QString& path) override;
    void tearDownEngine() override;
    void setBranding(QString branding) override;
    void setProductID(QString productId) override;
    void createProfile(QSharedPointer<vl::model::ProfileModel> profile) override;
    void deleteProfile(QSharedPointer<vl::model::ProfileModel> profile) override;
    void loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) override;
    void saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) override;
    void listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles) override;
    bool readProfile(const QString& name, vl::model::ProfileModel& profile, bool replaceRules) override;
    void retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model) override;
    void retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model) override;
    void retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model) override;
    void retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model) override;
    void retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model) override;
    void retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model) override;
    void retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model) override;
    void retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model) override;
    void startSync(QSharedPointer<vl::model::SyncStartModel> model) override;
    void startLiveSync(QSharedPointer<vl::model::SyncStartModel> model) override;
    void stopSync() override;
    void saveOptions(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree) override;
    void cancelModifications() override;
    QString getRootId(QString source, int type) override;
    void getChildren(vl::model::TreeItem* parent, QString source, int type, QString id, int itemTypes, int flag,
        int device) override;
    QString readItems(QString request, int type, QString source) override;
    bool isFolderInTargets(QString source, QString id, QString parentId) override;
    void getUriInclusionState(QString source, QString id, QString parentId) override;
    bool hasChidlrenIncluded(QString source, QString id, QString parentId) override;
    void excludeTargetFolder(QString source, QString id, QString parentId, bool flag) override;
    bool setCurrentProfile(const QString& name, const QString& password) override;
    void includeTargetFolder(QString source, QString id, QString parentId, bool flag) override;
    void checkForUpdate(QString productId, QString version, QString vendorId, QString productIdOfDrive,
        QString serialNumber, unsigned long first, unsigned long second, QString extra, QString folder,
        QString reason) override;
    void startUpdateDownload(QString folder) override;
    void stopDownload() override;
    bool addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore) override;
    bool removeItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore) override;
    void clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore) override;
    bool startRestoreOnFile(
        QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore) override;
    void stopRestore() override;
    void onlineCreateAccount(QString login, QString password, QString email, QString extra) override;
    void onlineLogin(QString login, QString password) override;
    void startOnlineBackup() override;
    void stopOnlineBackup() override;
    void rescanDevice() override;
    bool changeProfilePassword() override;
    QString onlineGetPurchaseLink() override;

    // Capacity and free space of the drive holding `path`, written into the options.
    void getDeviceCapacity(vl::model::BackupOptionsModel* options, const QString& path);
    // Estimates the size of the options' rules; the estimate arrives later.
    void startSizeEstimator(QSharedPointer<vl::model::BackupOptionsModel> options);
    void stopSizeEstimator();

    virtual QList<ProfileTupple> listProfilesForCurrentComputer();
    // At least one profile exists for this computer.
    [[nodiscard]] bool isBrotherProfileExisting();
    virtual void setProfileManagerDefaultProfile(const QString& name);

    [[nodiscard]] const QString& getProductID() const { return m_productId; }

    // The engine's drive list as it stands; NTFS drives left out when asked.
    [[nodiscard]] QList<vl::model::ConnectedDrivesModelv2::DeviceItem> getLocalDrives(bool skipNtfs);
    // Makes the engine scan the drives again, then reads its list.
    [[nodiscard]] QList<vl::model::ConnectedDrivesModelv2::DeviceItem> refrechLocalDrivesv2(bool skipNtfs);
    // The engine's folder for per-user application data.
    [[nodiscard]] QString getUserDataPath() const;

private:
    QString m_productId;
};

} // namespace vl::core
