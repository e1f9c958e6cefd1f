/*
 * Declares the requests an engine controller must answer, nearly all of them pure virtual. Results
 * come back in three ways: as a return value, through a model the caller passes in, or later
 * through a signal. Starting a run returns nothing, for example, and the backup controller reports
 * a refusal through the model and signal_requestProcessed. Models passed as shared pointers may be
 * kept after the call, as that controller does with the model of a run.
 */
#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::model {
// Forward declarations are enough because the signatures use these classes only through pointers
// and references. Code that calls into a model must include its header.
class LostAndFoundModel;
class ProfileModel;
class RestoreModel;
class SyncFileOptionModel;
class SyncMailOptionsModel;
class SyncOtherOptionsModel;
class SyncStartModel;
class TreeItem;
} // namespace vl::model

namespace vl::core {

// The one interface through which the application asks an engine for
// profiles, options, trees, runs, restore and the online account. Each
// product line's controller serves what its engine can do.
class IActionController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IActionController)

public:
    IActionController() = default;
    ~IActionController() override = default;

    virtual void setupEngine() = 0;
    virtual void startEngine() = 0;
    virtual void stopEngine() = 0;
    virtual bool isConfigFound(const QString& path) = 0;
    virtual void tearDownEngine() = 0;
    virtual void setBranding(QString branding) = 0;
    virtual void setProductID(QString productId) = 0;
    virtual void createProfile(QSharedPointer<vl::model::ProfileModel> profile) = 0;
    // False when the engine refused at once: no report of the deletion follows.
    virtual bool deleteProfile(QSharedPointer<vl::model::ProfileModel> profile) = 0;
    virtual void loadLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) = 0;
    virtual void saveLostAndFound(QSharedPointer<vl::model::LostAndFoundModel> model) = 0;
    // The desktop controller adds to the list it is given, so a caller who wants a fresh list
    // passes an empty one.
    virtual void listProfiles(QList<QSharedPointer<vl::model::ProfileModel>>& profiles) = 0;
    // Fills a profile object the caller owns. False means it could not be read, and the desktop
    // listing then skips it.
    virtual bool readProfile(const QString& name, vl::model::ProfileModel& profile, bool replaceRules) = 0;
    virtual void retrieveAvailableMailer(vl::model::SyncMailOptionsModel* model) = 0;
    virtual void retrieveSelectedMailer(vl::model::SyncMailOptionsModel* model) = 0;
    virtual void retrieveSupportedItemsMailer(vl::model::SyncMailOptionsModel* model) = 0;
    virtual void retrieveSelectedItemsMailer(vl::model::SyncMailOptionsModel* model) = 0;
    virtual void retrieveSelectedFileTypes(vl::model::SyncFileOptionModel* model) = 0;
    virtual void retrieveSelectedBrowser(vl::model::SyncOtherOptionsModel* model) = 0;
    virtual void retrieveMisceleniousOptions(vl::model::SyncOtherOptionsModel* model) = 0;
    virtual void retrieveAvailableBrowsers(vl::model::SyncOtherOptionsModel* model) = 0;
    // Returning does not mean that the run was accepted. The model may be null, but then it cannot
    // show a refusal.
    virtual void startSync(QSharedPointer<vl::model::SyncStartModel> model) = 0;
    virtual void startLiveSync(QSharedPointer<vl::model::SyncStartModel> model) = 0;
    virtual void stopSync() = 0;
    virtual void saveOptions(QSharedPointer<vl::model::ProfileModel> profile, bool reinitTree) = 0;
    virtual void cancelModifications() = 0;
    // The backup controller ignores the source text and chooses by type, 0 to 3; another type
    // gives an empty id.
    virtual QString getRootId(QString source, int type) = 0;
    virtual void getChildren(
        vl::model::TreeItem* parent, QString source, int type, QString id, int itemTypes, int flag, int device)
        = 0;
    // In the backup controller an empty string stands for an engine error, so callers test for
    // emptiness and need not parse the answer for one.
    virtual QString readItems(QString request, int type, QString source) = 0;
    // The string-only target calls share names with overloads in the backup controller that take
    // an options model. Through this interface only the string forms can be reached.
    virtual bool isFolderInTargets(QString source, QString id, QString parentId) = 0;
    virtual void getUriInclusionState(QString source, QString id, QString parentId) = 0;
    virtual bool hasChidlrenIncluded(QString source, QString id, QString parentId) = 0;
    virtual void excludeTargetFolder(QString source, QString id, QString parentId, bool flag) = 0;
    virtual bool setCurrentProfile(const QString& name, const QString& password) = 0;
    virtual void includeTargetFolder(QString source, QString id, QString parentId, bool flag) = 0;
    virtual void checkForUpdate(QString productId, QString version, QString vendorId, QString productIdOfDrive,
        QString serialNumber, unsigned long first, unsigned long second, QString extra, QString folder, QString reason)
        = 0;
    virtual void startUpdateDownload(QString folder) = 0;
    virtual void stopDownload() = 0;
    // Despite the verb, the backup controller replaces the chosen item with this one.
    virtual bool addItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore) = 0;
    virtual bool removeItemToRestoreOnFile(QString id, QSharedPointer<vl::model::RestoreModel> restore) = 0;
    virtual void clearItemToRestoreOnFile(QSharedPointer<vl::model::RestoreModel> restore) = 0;
    // False covers both a refusal by the engine and a request with no item or no path chosen.
    virtual bool startRestoreOnFile(
        QSharedPointer<vl::model::SyncStartModel> run, QSharedPointer<vl::model::RestoreModel> restore)
        = 0;
    virtual void stopRestore() = 0;
    virtual void onlineCreateAccount(QString login, QString password, QString email, QString extra) = 0;
    virtual void onlineLogin(QString login, QString password) = 0;
    virtual void startOnlineBackup() = 0;
    virtual void stopOnlineBackup() = 0;
    virtual void rescanDevice() = 0;
    // dropPasswordChange below has an empty body, not a pure declaration, so a controller with no
    // late answer to ignore need not override it.
    virtual bool changeProfilePassword() = 0;
    // The asker gave up on a password change still waiting for the engine:
    // its late answer must change nothing.
    virtual void dropPasswordChange() { }
    virtual QString onlineGetPurchaseLink() = 0;

signals:
    // The argument types are written with their full namespace because string-based and queued
    // connections match them by name, and a shortened name could fail to match.
    void signal_requestProcessed(vl::core::lastRequestType_t pType, vl::core::RequestResult pResult);
    void signal_profileDeleted();
    void signal_loadLostAndFoundResult();
    void signal_saveLostAndFoundResult();
    void signal_engineStarted();
    void signal_pwdChangeResult(QString result);
    void signal_reinitTree();
};

} // namespace vl::core
