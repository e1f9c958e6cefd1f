#pragma once

#include "engine/IActionController.h"
#include "engine/ProfileTupple.h"
#include "model/ConnectedDrivesModelv2.h"
#include "model/EventLoggerItemModel.h"

#include <QTimer>
#include <QUrl>

#include <vector>

namespace vl::model {
class BackupOptionsModel;
class BackupProfileModel;
class EventLoggerItemModel;
} // namespace vl::model

namespace vl::parser {
class EventElement;
} // namespace vl::parser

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
    // saveOptions() with its outcome: false when nothing was written (a log-off
    // in progress, not a backup profile, or the engine refused).
    [[nodiscard]] bool saveProfile(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree);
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
    void dropPasswordChange() override;
    QString onlineGetPurchaseLink() override;

    // Makes the profile `name` (the engine's answer as the creation's result)
    // and makes a profile current. Both make a key from the password, which
    // takes long: they touch nothing but the engine, so that they may run off
    // the window's thread.
    [[nodiscard]] static RequestResult makeProfile(const QString& name, const QString& password, const QString& hint);
    [[nodiscard]] static bool openProfile(const QString& name, const QString& password);

    // Engine start with an explicit install path.
    void startEngine(const QString& installPath);
    // Handles one event text of the engine's queue; works on the process-wide controller.
    static void eventCallback(const wchar_t* event);
    // The same for an event already copied out of the engine.
    static void handleEvent(const QString& event);
    [[nodiscard]] static lastRequestType_t mapCallerToRequestType(const QString& typeWord);
    void processStartEngineResult(const QString& event);
    void processBackupEvents(const QString& event);
    void processBackupEvents(const vl::parser::EventElement& event);

    // Event handlers.
    void processEventLog(const QString& event);
    void processEventLog(const vl::parser::EventElement& event);
    void processLoadProfile(const QString& event);
    void processLoadProfileError(const QString& event);
    void processSummary(const QString& event);
    void processRestoreEvent(const QString& event);
    void processRestoreEvent(const vl::parser::EventElement& event);
    void processSizeEstimator(const QString& event);
    void processOnlineAccount(const QString& event);
    void processOnlineBackup(const QString& event);
    void processInternetConnection(const QString& event);
    void processPluggedEvent(bool isUnplugged);
    void processLogOffEvent(bool loggingOff);
    void processDeleteProfileResult(QString event);

    // Runs, size estimate and online account.
    [[nodiscard]] bool isOnlineSupported();
    void startOnlineBackupRequest(bool start);
    [[nodiscard]] QString onlineGetSearchLink();
    void setOnlineLoginInfo();

    // Profiles.
    void loadProfileResultForChangeProfilePassword(bool wrongPassword);
    [[nodiscard]] bool logOffCurrentProfile();
    struct DefaultProfileInfo {
        QString name;
        bool doCrypt = false;
        QString hint;
    };
    [[nodiscard]] DefaultProfileInfo getProfileManagerDefaultProfile();
    [[nodiscard]] bool isLoggingOff() const { return m_loggingOff; }
    [[nodiscard]] bool isPollerRunning() const { return m_pollerTimer.isActive(); }

    // Trees, drives and restore.
    // The engine's "items" answer for the children of `id`; empty on an engine error.
    [[nodiscard]] QString getChildItems(const QString& id);
    // The ids of the children of `id`, in the engine's order, without their
    // details: a long list reads them through readItems a part at a time.
    // Empty on an engine error.
    [[nodiscard]] QStringList getChildIds(const QString& id);
    // Sends the options' targets and a folder (uri, or id in the restore tree);
    // the engine's new target list replaces the options' one.
    void includeTargetFolder(
        vl::model::TreeItem* item, QSharedPointer<vl::model::BackupOptionsModel> options, QString uri);
    void excludeTargetFolder(
        vl::model::TreeItem* item, QSharedPointer<vl::model::BackupOptionsModel> options, QString uri);
    // Inclusion states of the "uris" request, applied to the item's rows or to the item.
    void getUriInclusionState(vl::model::TreeItem* item, QSharedPointer<vl::model::BackupOptionsModel> options,
        QString request, bool forChildren);
    // The local file (or its folder) an item stands for, as the file system
    // names it (bytes: a name need not be UTF-8); empty when it does not exist.
    [[nodiscard]] QByteArray localPath(QString itemId, bool folder, unsigned long source, bool currentFolder);
    // The same as a file URL; empty when it does not exist.
    [[nodiscard]] QUrl getUri(QString itemId, bool folder, unsigned long source, bool currentFolder);
    void refreshLocalHostDao();
    // Restores the restore model's targets to its path (empty: where they came from).
    bool restoreFromIdList(
        QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore);
    bool copyFile(const QString& source, const QString& destination);

    // Capacity and free space of the drive holding `path`, written into the options.
    void getDeviceCapacity(vl::model::BackupOptionsModel* options, const QString& path);
    // Estimates the size of the options' rules; the estimate arrives later.
    void startSizeEstimator(QSharedPointer<vl::model::BackupOptionsModel> options);
    void stopSizeEstimator();

    // The profiles the last listProfiles found listed but not readable, each
    // with the engine's reason (a record on the drive that does not read),
    // in list order: the person is told they are there and why.
    [[nodiscard]] const QList<QPair<QString, QString>>& unopenedProfiles() const { return m_unopened; }
    // Why the engine lists the profile `name` but cannot open it; empty when
    // it opens or is not listed.
    [[nodiscard]] QString whyProfileCannotOpen(const QString& name);
    // The engine's reason for the last refused save of the profile (its
    // settings or its password); empty after a save that went through or
    // when the engine gave none.
    [[nodiscard]] const QString& lastSaveFailure() const { return m_saveFailure; }
    // The engine's reason for the last refused log-off; empty when it was
    // taken or the engine gave none.
    [[nodiscard]] const QString& lastLogOffRefusal() const { return m_logOffRefusal; }
    // A run the engine took has not said its end yet (a stopped one ends on its own).
    [[nodiscard]] bool isRunUnended() const { return m_runsUnended > 0; }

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

signals:
    void signal_processOnlineAccount(QString event);
    void signal_processOnlineBackup(QString event);
    void signal_processOnlineBackupError(QString reason);
    // The engine refused to start an online run, in its words.
    void signal_onlineBackupRefused(QString reason);
    void signal_liveBackupItemSynced(QString& pItem);
    void signal_internetConnected();
    void signal_processBackupOnlineCondition(bool condition);
    void signal_devicePlugged(bool isUnplugged);
    void signal_selectedProfileChanged(QSharedPointer<vl::model::ProfileModel> profile);
    void signal_migration(bool isDone);
    void signal_loggedOff();

public slots:
    void slot_pollerTimer();

public:
    // Events read from the engine and not handled yet: a long batch is
    // handled in turns of the event loop.
    [[nodiscard]] bool hasEventsToHandle() const;

protected:
    // The logged-in profile as a backup profile; null when there is none.
    [[nodiscard]] static QSharedPointer<vl::model::BackupProfileModel> loggedInBackupProfile();

    // Starts the engine took whose end has not come yet: a Backup pressed
    // after Stop is taken while the stopped run still ends, and its events
    // follow that end.
    int m_runsUnended = 0;
    QString m_brandingName;
    QString m_productId;
    QSharedPointer<vl::model::SyncStartModel> m_syncStartModel;
    QSharedPointer<vl::model::BackupOptionsModel> m_sizeEstimatorOptions;
    QTimer m_pollerTimer;
    bool m_devicePlugged = true;
    bool m_changingPassword = false;
    // Taken when the change is asked: the asker clears its fields when it ends.
    QString m_changeNewPassword;
    QString m_changeNewHint;
    bool m_passwordChangeDropped = false;
    bool m_loggingOff = false;

private:
    // What the engine said of a start it refused: its answer, or else its
    // last error (then cleared); no error when it started.
    static RequestResult refusalOf(const QString& answer);
    // Starts a run of the given kind ("sync" or "live") on `model`.
    void startRun(QSharedPointer<vl::model::SyncStartModel> model, const QString& kind);
    // Reads the engine's next batch of events; false when there is none.
    bool readBatch();
    // Handles the next events of the batch, and asks for a turn for the rest.
    void handleTurn();
    // One poll answer cut into its events.
    static QStringList piecesOf(const QString& answer);
    // Reads the profile into `profile`; the engine's answer as a result.
    RequestResult readProfileAnswer(const QString& name, vl::model::ProfileModel& profile, bool replaceRules);

    bool m_polling = false;
    QStringList m_pieces;
    qsizetype m_nextPiece = 0;
    bool m_turnAsked = false;
    // The run whose items the batch holds back until its end.
    QSharedPointer<vl::model::SyncStartModel> m_batchRun;
    // Drives plugged or unplugged during a poll, said once the poll is over.
    std::vector<bool> m_heldPlugs;
    // Event-log lines of the batch being handled, handed to the logs at its end.
    QList<QSharedPointer<vl::model::EventLoggerItemModel>> m_heldLocalLines;
    QList<QSharedPointer<vl::model::EventLoggerItemModel>> m_heldOnlineLines;
    QList<QPair<QString, QString>> m_unopened;
    QString m_saveFailure;
    QString m_logOffRefusal;
};

} // namespace vl::core
