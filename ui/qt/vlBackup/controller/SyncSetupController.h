#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"
#include "view/shell/SetupTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vl::core {
class AppActionController;
class SyncActionController;
} // namespace vl::core

namespace vl::model {
class ProfileModel;
class SkypeModel;
class SyncFileOptionModel;
class SyncMailOptionsModel;
class SyncOtherOptionsModel;
} // namespace vl::model

namespace vl::controller {

// The sync setup wizard's controller: which page shows, what Next and Back
// do, the buttons, step indicator and please-wait overlay of its window; and
// the wizard's work: installing the program onto the drive, creating the
// profile, saving the options, the services (Skype) and the first
// synchronisation. The window owns it and drives it through its slots.
class SyncSetupController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncSetupController)

public:
    SyncSetupController(bool installed, bool engineStarted);
    ~SyncSetupController() override;

    [[nodiscard]] QSharedPointer<vl::model::ProfileModel> getProfileModel() const;
    [[nodiscard]] QSharedPointer<vl::model::SyncMailOptionsModel> getMailOptionModel() const;
    [[nodiscard]] QSharedPointer<vl::model::SyncFileOptionModel> getFileOptionModel() const;
    [[nodiscard]] QSharedPointer<vl::model::SyncOtherOptionsModel> getOtherOptionsModel() const;
    // Names of the step indicator's entries, asked once right after construction.
    [[nodiscard]] QStringList getStepList() const;

    void start();
    void changeStep(vl::view::setupState_t state);
    void initializeModel();

    void createProfile();
    void autoCreateProfile();
    // False when the engine refused at once: no end of it will come.
    bool deleteProfile();
    void installEnd();
    void initializeServices();
    // The services page's choices: Corel, Skype, online account.
    void setServicesInstall(bool installCorel, bool installSkype, bool createOnlineAccount);
    void initSkypeInstallPath();
    void downloadSkype();

    [[nodiscard]] vl::view::setupState_t getCurrentState() const { return currentState; }
    [[nodiscard]] bool isInstalled() const { return installed; }
    [[nodiscard]] bool isEngineStarted() const { return engineStarted; }
    [[nodiscard]] bool willInstallSkype() const { return doInstallSkype; }
    [[nodiscard]] const QString& getSkypeInstallPath() const { return skypeInstallPath; }

    // The second copy of the installation, derived from the first: "MFC" before
    // ".exe", then (unless U3) the data folder's level before the last name.
    [[nodiscard]] static QString siblingPath(QString path, bool u3, const QString& dataFolderName);

signals:
    void signal_changeWidget(vl::view::setupState_t state);
    void signal_changeVisualStep(vl::view::setupStep_t step);
    void signal_showNext(bool show);
    void signal_enableNext(bool enable);
    void signal_showBack(bool show);
    void signal_enableBack(bool enable);
    void signal_changeNextName(QString key);
    void signal_showPleaseWait();
    void signal_hidePleaseWait();
    void signal_installDriveSelected();
    void signal_profileCreationError(vl::core::RequestResult result);
    void signal_profileDeletionError(vl::core::RequestResult result);
    void signal_lostAndFoundLoaded();
    void signal_lostAndFoundSaved();
    void signal_initServicesInstallation(bool pDoInstallSkype, bool pDoInstallCorel, bool pDoCreateOnlineAccount);

public slots:
    void slot_nextSteps();
    void slot_backSteps();
    void slot_checkEulaWelcome(bool accepted);
    void slot_dirSelected();
    void slot_dirCommited();
    void slot_validateProfile(int code);
    void slot_replaceProfile();
    void slot_loadLostAndFound();
    void slot_saveLostAndFound();
    void slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result);
    void slot_stopAction();
    void slot_closeApplication();

protected slots:
    void slot_startSync();
    void slot_installSkype();
    void slot_processSkypeError(QString key);
    void slot_modelInitializationDone();
    void slot_prohibOptionsValidation(bool exceeded);

private:
    // Shows the message modally; false when the wizard or the program is
    // gone by the time it returns, and nothing may follow.
    [[nodiscard]] bool showMessage(const QString& key);
    // Step indicator entry of a page; 0 when the page has none.
    [[nodiscard]] int stepOf(vl::view::setupState_t state) const;
    // Earlier editions' data and programs in the install folder, only when
    // that folder is an existing, canonical folder on a listed drive.
    void tidyInstallFolder();

    vl::view::setupState_t currentState = vl::view::SETUP_WELCOME;
    bool installed;
    bool engineStarted;
    bool doInstallSkype = true;
    QString skypeInstallPath;
    int pendingModelCount = 0;
    bool optionsValid = true;
    QSharedPointer<vl::core::SyncActionController> actionController;
    QSharedPointer<vl::core::AppActionController> appActionController;
    QSharedPointer<vl::model::ProfileModel> profileModel;
    QSharedPointer<vl::model::SyncMailOptionsModel> mailOptionModel;
    QSharedPointer<vl::model::SyncFileOptionModel> fileOptionModel;
    QSharedPointer<vl::model::SyncOtherOptionsModel> otherOptionsModel;
    QSharedPointer<vl::model::SkypeModel> skypeModel;
    // The step list as the window read it, right after construction.
    QStringList stepList;
    // The first synchronisation starts once, whichever way the Skype step ends.
    bool syncStarted = false;
    // A profile of the name typed is being deleted to be made again: it is
    // made once the engine reports the deletion's end.
    bool replacing = false;
};

} // namespace vl::controller
