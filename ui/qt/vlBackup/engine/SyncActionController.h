#pragma once

#include "engine/IActionController.h"
#include "model/MailerFolderItem.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"

#include <QTimer>

namespace vl::model {
class SizeEstimatorModel;
class SkypeModel;
class SyncRule;
} // namespace vl::model

namespace vl::core {

// The sync engine's controller (libvlSync): sets the engine up and polls its
// events from construction on, dispatching each by the interface function
// that produced it; profiles, owner details and the sync options.
class SyncActionController : public IActionController
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncActionController)

public:
    SyncActionController();
    ~SyncActionController() override;

    // The controller of the sync line.
    [[nodiscard]] static QSharedPointer<SyncActionController> getInstance();

    void setupEngine() override;
    void startEngine() override;
    void stopEngine() override;
    bool isConfigFound(const QString& path) override;
    void tearDownEngine() override;
    void setBranding(QString branding) override;
    void setProductID(QString productId) override;
    void createProfile(QSharedPointer<vl::model::ProfileModel> profile) override;
    bool deleteProfile(QSharedPointer<vl::model::ProfileModel> profile) override;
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

    void releaseModel() { }
    void retrieveOWAConf(vl::model::SyncMailOptionsModel* model);

    // The file tree's ticks: the rule's target list is recomputed by the
    // backup engine, then the sync engine is told about the folder.
    void includeTargetFolder(
        QString source, QString id, QString parentId, QSharedPointer<vl::model::SyncRule> rule, bool flag);
    void excludeTargetFolder(
        QString source, QString id, QString parentId, QSharedPointer<vl::model::SyncRule> rule, bool flag);

    // Handles one event text of the engine's queue: every controller alive
    // hears it, whichever of them polled it.
    static void eventCallback(const wchar_t* event);
    [[nodiscard]] static lastRequestType_t mapCallerToRequestType(const QString& caller);

    void processStartEvent(QString payload);
    // Size estimation: a mail rule is answered at once, a file rule by events.
    void startSizeEstimator(QSharedPointer<vl::model::SizeEstimatorModel> model);
    void updateSizeEstimator(QSharedPointer<vl::model::SizeEstimatorModel> model);
    void stopSizeEstimator();
    void processSizeEstimator(QString payload);
    // Skype: download and installation end in events for the model held here.
    void downloadSkype(QSharedPointer<vl::model::SkypeModel> model, QString path);
    void installSkype(QSharedPointer<vl::model::SkypeModel> model, QString path);
    [[nodiscard]] bool isSkypeInstalled(QString path);
    [[nodiscard]] bool isSkypeDownloaded(QString path);
    void processSkypeResult(QString payload);
    void processNewSelectedMailerResult(QString payload);
    // The last XML answer without its as_xml envelope.
    [[nodiscard]] QString retrieveSimplifiedXmlResult();

public slots:
    void slot_pollerTimer();
    // Each writes the change its sender (the option model) announces.
    void slot_saveMailOptions(vl::model::SMOM_changed_t kind);
    void slot_saveFileOptions(vl::model::SFOM_changed_t kind);
    void slot_saveOtherOptions(vl::model::SOOM_changed_t kind);
    void slot_getMailerFolders(QList<vl::model::MailerFolderItem>& folders);
    void slot_isFolderSelected(QString id, QString parentId, bool& selected);
    void slot_setFolderSelected(QString id, QString parentId, bool selected);

signals:
    void signal_getChildren(QString id);
    void signal_warningBrowserOpened();

private:
    void dispatch(lastRequestType_t type, const QString& payload, const RequestResult& result);
    // Ends the Skype model's wait when the engine answers a step with an error.
    void failSkype(lastRequestType_t type);
    void changeTargets(bool include, const QString& id, const QSharedPointer<vl::model::SyncRule>& rule);

    QString m_brandingName;
    QSharedPointer<vl::model::SizeEstimatorModel> m_sizeEstimatorModel;
    QSharedPointer<vl::model::SyncStartModel> m_runModel;
    QSharedPointer<vl::model::SkypeModel> m_skypeModel;
    QSharedPointer<QTimer> m_pollTimer;
};

} // namespace vl::core
