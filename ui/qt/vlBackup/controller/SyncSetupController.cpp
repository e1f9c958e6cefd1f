/*
 * Runs the sync setup wizard as a small state machine: the window's Next and Back arrive as slots,
 * and changeStep turns the page reached into signals for buttons, step indicator and page.
 * Installing, creating a profile and starting the run are handed to the engine controllers, whose
 * answers come back through slot_processRequestResult, and some of these, not the click, move the
 * wizard on. The option models are wired straight to the engine. The flags installed,
 * engineStarted, doInstallSkype, replacing and syncStarted carry decisions from one step to a
 * later one, so the order in which they are set matters.
 */
#include "controller/SyncSetupController.h"

#include "controller/IMessageDialog.h"
#include "controller/IWindowFactory.h"
#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "core/LanguageUtils.h"
#include "core/MigrationDataBase.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/SyncActionController.h"
#include "model/ConnectedDrivesModelv2.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SkypeModel.h"
#include "model/SyncFileOptionModel.h"
#include "model/SyncMailOptionsModel.h"
#include "model/SyncOtherOptionsModel.h"
#include "model/SyncStartModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <utility>

namespace vl::controller {

using vl::core::InstallPathSingleton;
using vl::core::VlApplication;
using namespace vl::view;

namespace {

const QString kNext = QStringLiteral("QT_SYNC_BUTTON_NEXT");

// The words serve as lookup keys as well: the constructor fills stepList with them and stepOf
// searches for them, so both must go through this function.
QString stepWord(setupState_t state)
{
    switch (state) {
    case SETUP_WELCOME: return QStringLiteral("welcome");
    case SETUP_INSTALL: return QStringLiteral("install");
    case SETUP_PROFILE: return QStringLiteral("profile");
    case SETUP_OPTIONS: return QStringLiteral("option");
    case SETUP_ONLINE_OR_SERVICES: return QStringLiteral("services");
    case SETUP_RUN: return QStringLiteral("sync");
    }
    // A state without a word yields an empty string, which is never put in stepList, so stepOf
    // answers 0 for it.
    return {};
}

// Adds the separator only when it is missing, so "E:\" stays as it is and "E:\Apps" becomes
// "E:\Apps\".
QString withSeparator(QString path)
{
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

// Callers test the result for null and then carry on as for a build that is not U3.
QSharedPointer<vl::branding::IBranding> branding() { return vl::branding::BrandingSingleton::getBranding(); }

} // namespace

SyncSetupController::SyncSetupController(bool pInstalled, bool pEngineStarted)
    : installed(pInstalled)
    , engineStarted(pEngineStarted)
    , actionController(vl::core::SyncActionController::getInstance())
    , appActionController(vl::core::AppActionController::getInstance())
    , profileModel(QSharedPointer<vl::model::ProfileModel>::create())
    , mailOptionModel(QSharedPointer<vl::model::SyncMailOptionsModel>::create())
    , fileOptionModel(QSharedPointer<vl::model::SyncFileOptionModel>::create())
    , otherOptionsModel(QSharedPointer<vl::model::SyncOtherOptionsModel>::create())
    , skypeModel(QSharedPointer<vl::model::SkypeModel>::create())
{
    using vl::core::SyncActionController;
    // Engine requests are answered by signal, so these connections must exist before start() or
    // any page makes a request.
    auto* engine = actionController.data();
    connect(engine, &SyncActionController::signal_requestProcessed, this,
        &SyncSetupController::slot_processRequestResult);
    connect(engine, &SyncActionController::signal_loadLostAndFoundResult, this,
        &SyncSetupController::slot_loadLostAndFound);
    connect(engine, &SyncActionController::signal_saveLostAndFoundResult, this,
        &SyncSetupController::slot_saveLostAndFound);
    // From here the option models talk to the engine directly; the controller takes no part in
    // saving a change or in reading mail folders.
    connect(mailOptionModel.data(), &vl::model::SyncMailOptionsModel::signal_modelChanged, engine,
        &SyncActionController::slot_saveMailOptions);
    connect(mailOptionModel.data(), &vl::model::SyncMailOptionsModel::signal_getMailerFolders, engine,
        &SyncActionController::slot_getMailerFolders);
    connect(mailOptionModel.data(), &vl::model::SyncMailOptionsModel::signal_isFolderSelected, engine,
        &SyncActionController::slot_isFolderSelected);
    connect(mailOptionModel.data(), &vl::model::SyncMailOptionsModel::signal_setFolderSelected, engine,
        &SyncActionController::slot_setFolderSelected);
    connect(fileOptionModel.data(), &vl::model::SyncFileOptionModel::signal_modelChanged, engine,
        &SyncActionController::slot_saveFileOptions);
    connect(otherOptionsModel.data(), &vl::model::SyncOtherOptionsModel::signal_modelChanged, engine,
        &SyncActionController::slot_saveOtherOptions);
    // The size estimator comes from the factory and is not owned here; its verdict only decides
    // whether Next is allowed on the options page.
    connect(vl::model::ModelLazyFactory::getSizeEstimatorModel().data(),
        &vl::model::SizeEstimatorModel::signal_estimationExceed, this,
        &SyncSetupController::slot_prohibOptionsValidation);

    // Built once from the installed flag as it was passed in. A new installation has six entries,
    // with profile as the third; an existing one has five, with profile as the second. installEnd
    // sets the flag later without renumbering the steps.
    stepList << stepWord(SETUP_WELCOME);
    if (!installed)
        stepList << stepWord(SETUP_INSTALL);
    stepList << stepWord(SETUP_PROFILE) << stepWord(SETUP_OPTIONS) << stepWord(SETUP_ONLINE_OR_SERVICES)
             << stepWord(SETUP_RUN);
}

SyncSetupController::~SyncSetupController()
{
    // Lets go of the models before the engine controllers they are connected to. Only this
    // object's references are dropped: a model still held elsewhere, such as the profile given to
    // the login model, lives on.
    skypeModel.reset();
    otherOptionsModel.reset();
    fileOptionModel.reset();
    mailOptionModel.reset();
    profileModel.reset();
    appActionController.reset();
    actionController.reset();
}

// This getter and the three below share ownership, so the pages work on the very objects this
// controller saves from and passes to the engine.
QSharedPointer<vl::model::ProfileModel> SyncSetupController::getProfileModel() const { return profileModel; }

QSharedPointer<vl::model::SyncMailOptionsModel> SyncSetupController::getMailOptionModel() const
{
    return mailOptionModel;
}

QSharedPointer<vl::model::SyncFileOptionModel> SyncSetupController::getFileOptionModel() const
{
    return fileOptionModel;
}

QSharedPointer<vl::model::SyncOtherOptionsModel> SyncSetupController::getOtherOptionsModel() const
{
    return otherOptionsModel;
}

QStringList SyncSetupController::getStepList() const { return stepList; }

// ---- Pages ----------------------------------------------------------------------

void SyncSetupController::start()
{
    // With an installed program and a stopped engine, the Skype check waits for
    // REQUEST_ENGINE_STARTED, whose handler makes it. Otherwise it is made at once.
    if (installed && !engineStarted)
        actionController->startEngine();
    else
        initSkypeInstallPath();
    changeStep(SETUP_WELCOME);
}

// indexOf counts from 0 and gives -1 for a missing word, so adding 1 yields a position from 1, or
// 0 for none. With an installed program, SETUP_PROFILE is at index 1 and gives 2, while
// SETUP_INSTALL gives -1 + 1 = 0.
int SyncSetupController::stepOf(setupState_t state) const { return stepList.indexOf(stepWord(state)) + 1; }

void SyncSetupController::changeStep(setupState_t state)
{
    // Set before any signal goes out, so a receiver that asks getCurrentState() already gets the
    // new page.
    currentState = state;
    struct Buttons {
        bool showNext;
        bool enableNext;
        bool renameNext;
        bool showBack;
        bool enableBack;
    };
    Buttons buttons {};
    // The values follow the order of the fields above. Next starts disabled on the welcome,
    // install and profile pages, until slot_checkEulaWelcome, slot_dirSelected or
    // slot_validateProfile enables it.
    switch (state) {
    case SETUP_WELCOME: buttons = { true, false, true, false, false }; break;
    case SETUP_INSTALL: buttons = { true, false, true, true, true }; break;
    // Back is enabled only if the program was installed before this page opened; after a fresh
    // installation the flag is still false at this point, see installEnd.
    case SETUP_PROFILE: buttons = { true, false, true, true, installed }; break;
    case SETUP_OPTIONS: buttons = { true, optionsValid, true, true, false }; break;
    case SETUP_ONLINE_OR_SERVICES: buttons = { true, true, false, true, false }; break;
    case SETUP_RUN: buttons = { false, false, false, false, false }; break;
    // A state with no row here changes the page alone and leaves buttons and step indicator as
    // they were.
    default: emit signal_changeWidget(state); return;
    }
    emit signal_showNext(buttons.showNext);
    emit signal_enableNext(buttons.enableNext);
    if (buttons.renameNext)
        emit signal_changeNextName(kNext);
    emit signal_showBack(buttons.showBack);
    emit signal_enableBack(buttons.enableBack);
    if (const int step = stepOf(state); step > 0)
        emit signal_changeVisualStep(step);
    emit signal_changeWidget(state);
}

void SyncSetupController::slot_nextSteps()
{
    switch (currentState) {
    case SETUP_WELCOME:
        if (installed)
            installEnd();
        else
            changeStep(SETUP_INSTALL);
        break;
    // The page stays for now: the copying is done in slot_dirCommited, and installEnd moves on
    // from there.
    case SETUP_INSTALL: emit signal_installDriveSelected(); break;
    // The options page opens only when the engine reports the profile as created; on an error the
    // wizard stays where it is.
    case SETUP_PROFILE: createProfile(); break;
    case SETUP_OPTIONS:
        // Pending option changes are forced out before the page is left, as the services page has
        // no way back to them.
        fileOptionModel->forceSave();
        mailOptionModel->forceSave();
        otherOptionsModel->forceSave();
        initializeServices();
        changeStep(SETUP_ONLINE_OR_SERVICES);
        break;
    case SETUP_ONLINE_OR_SERVICES:
        // With Skype wanted, the run page opens while the download is still going, and the Skype
        // signals start the synchronisation later.
        if (doInstallSkype)
            downloadSkype();
        else
            slot_startSync();
        changeStep(SETUP_RUN);
        break;
    default: break;
    }
}

void SyncSetupController::slot_backSteps()
{
    if (currentState == SETUP_INSTALL)
        changeStep(SETUP_WELCOME);
    else if (currentState == SETUP_PROFILE)
        changeStep(installed ? SETUP_WELCOME : SETUP_INSTALL);
}

void SyncSetupController::slot_checkEulaWelcome(bool accepted) { emit signal_enableNext(accepted); }

void SyncSetupController::slot_dirSelected() { emit signal_enableNext(true); }

// Code 0 stands for an acceptable profile entry; any other code disables Next.
void SyncSetupController::slot_validateProfile(int code) { emit signal_enableNext(code == 0); }

void SyncSetupController::slot_loadLostAndFound() { emit signal_lostAndFoundLoaded(); }

void SyncSetupController::slot_saveLostAndFound() { emit signal_lostAndFoundSaved(); }

void SyncSetupController::slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result)
{
    switch (type) {
    case vl::core::REQUEST_ENGINE_STARTED:
        // After a failed start engineStarted stays false, so installEnd will ask for the engine
        // again.
        if (!result.isError()) {
            engineStarted = true;
            initSkypeInstallPath();
        }
        break;
    case vl::core::REQUEST_CREATE_PROFILE:
        if (result.isError()) {
            emit signal_profileCreationError(result);
        } else {
            initializeModel();
            changeStep(SETUP_OPTIONS);
            // setServicesInstall later looks up the profile in this login model to store the
            // online account choice.
            vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profileModel);
        }
        break;
    case vl::core::REQUEST_DELETE_PROFILE:
        if (result.isError()) {
            // The mark is cleared on failure too, or a later, unrelated deletion would create a
            // profile when it ended.
            replacing = false;
            emit signal_profileDeletionError(result);
        } else if (std::exchange(replacing, false)) {
            // The old profile is gone: the new one takes its name, its wait overlay going on.
            createProfile();
            return;
        }
        break;
    default: break;
    }
    emit signal_hidePleaseWait();
}

void SyncSetupController::initializeModel()
{
    emit signal_showPleaseWait();
    // This method may run more than once. Without unique connections a model would then report its
    // end several times and the count would reach zero too early.
    connect(fileOptionModel.data(), &vl::model::SyncFileOptionModel::signal_modelInitialized, this,
        &SyncSetupController::slot_modelInitializationDone, Qt::UniqueConnection);
    connect(mailOptionModel.data(), &vl::model::SyncMailOptionsModel::signal_modelInitialized, this,
        &SyncSetupController::slot_modelInitializationDone, Qt::UniqueConnection);
    connect(otherOptionsModel.data(), &vl::model::SyncOtherOptionsModel::signal_modelInitialized, this,
        &SyncSetupController::slot_modelInitializationDone, Qt::UniqueConnection);
    // Set before the first initializeData, so a model that finishes within the call is already
    // counted: 3, 2, 1, then 0 hides the overlay.
    pendingModelCount = 3;
    (void)fileOptionModel->initializeData();
    mailOptionModel->initializeData();
    otherOptionsModel->initializeData();
}

void SyncSetupController::slot_modelInitializationDone()
{
    // A further report after the last one would make the count -1; it is put back to 0 and the
    // overlay is merely told to hide again.
    if (--pendingModelCount <= 0) {
        pendingModelCount = 0;
        emit signal_hidePleaseWait();
    }
}

void SyncSetupController::slot_prohibOptionsValidation(bool exceeded)
{
    // Remembered even while another page shows, because changeStep reads it when the options page
    // opens.
    optionsValid = !exceeded;
    if (currentState == SETUP_OPTIONS)
        emit signal_enableNext(optionsValid);
}

void SyncSetupController::slot_closeApplication() { VlApplication::quit(false); }

// ---- Installation onto the drive --------------------------------------------------

QString SyncSetupController::siblingPath(QString path, bool u3, const QString& dataFolderName)
{
    // On Windows, with the data folder "Data" and no U3, "E:\Vl.exe" becomes "E:\VlMFC.exe" and
    // then "E:\Data\VlMFC.exe". A folder such as "E:\Apps\" has no ".exe" and only gains the
    // level: "E:\Apps\Data\". With U3 the folder part is left alone.
    const int exe = path.indexOf(QLatin1String(".exe"));
    if (exe >= 0)
        path.insert(exe, QLatin1String("MFC"));
    if (!u3) {
        const int last = path.lastIndexOf(QDir::separator());
        if (last >= 0)
            path.insert(last, QDir::separator() + dataFolderName);
    }
    return path;
}

void SyncSetupController::slot_dirCommited()
{
    emit signal_showPleaseWait();
    // The closing separator matters to siblingPath, which inserts before the last one: "E:\Apps"
    // would turn into "E:\Data\Apps" instead of "E:\Apps\Data\".
    const QString destination = withSeparator(InstallPathSingleton::getInstallPath());
    const QString source = InstallPathSingleton::getCurrentExecutablePath();
    const auto backup = vl::core::BackupActionController::getInstance();
    (void)backup->copyFile(source, destination);

    tidyInstallFolder();

    const auto brand = branding();
    const bool u3 = brand && brand->isU3();
    const QString dataFolder = brand ? brand->getDataFolderName() : QString();
    if (!backup->copyFile(siblingPath(source, u3, dataFolder), siblingPath(destination, u3, dataFolder))) {
        // After a false answer this object may no longer exist, so not even a signal may be
        // emitted; the method just returns.
        if (showMessage(QStringLiteral("QT_BACKUP_BCKP_POP_INSTALL_FAILED")))
            emit signal_hidePleaseWait();
        return;
    }
    installEnd();
}

void SyncSetupController::tidyInstallFolder()
{
    // Files are only ever removed from the folder the user chose, never from
    // wherever an empty or dangling install path would point.
    const QString installPath = InstallPathSingleton::getInstallPath();
    const QFileInfo folder(installPath);
    // The canonical path has links and ".." resolved, so a path that is merely another spelling of
    // the folder is turned away: "E:\Apps\..\Tools" resolves to "E:\Tools", differs from the text
    // given, and nothing is touched.
    if (installPath.isEmpty() || !folder.isDir() || QDir::toNativeSeparators(folder.canonicalFilePath()) != installPath)
        return;
    const auto drives = vl::core::BackupActionController::getInstance()->refrechLocalDrivesv2(false);
    if (vl::model::ConnectedDrivesModelv2::indexOfDriveHolding(drives, folder.canonicalFilePath()) < 0)
        return;
    // Data are migrated before the old executable is deleted; the deletion follows whether or not
    // a migration was due.
    QString oldFolder;
    if (vl::core::MigrationDataBase::shouldIMigrateDataBase(oldFolder))
        vl::core::MigrationDataBase::migrateDataBase(oldFolder);
    vl::core::MigrationDataBase::deleteOldExecutable();
}

// Reached from the welcome page when the program is already installed, and from slot_dirCommited
// after a successful copy.
void SyncSetupController::installEnd()
{
    if (!engineStarted)
        actionController->startEngine();
    // A login policy with autoLogin set skips the profile page and creates the profile from the
    // command line's name and password.
    if (VlApplication::commandLine.getLoginPolicy().autoLogin != 0)
        autoCreateProfile();
    else
        changeStep(SETUP_PROFILE);
    // Must stay after changeStep, which reads the old value to keep Back disabled on the profile
    // page after a fresh installation.
    installed = true;
}

// ---- The profile ------------------------------------------------------------------

void SyncSetupController::createProfile()
{
    // The overlay stays up until the engine's answer reaches slot_processRequestResult. The
    // profile takes the language the application runs in, converted to the engine's form just
    // before the request.
    emit signal_showPleaseWait();
    using vl::core::LanguageUtils;
    profileModel->setProfileLanguage(
        LanguageUtils::langueToPIM(LanguageUtils::stringToLangue(appActionController->getLanguage())));
    actionController->createProfile(profileModel);
}

void SyncSetupController::autoCreateProfile()
{
    const auto& policy = VlApplication::commandLine.getLoginPolicy();
    profileModel->setProfileName(policy.profile);
    profileModel->setProfilePassword1(policy.password);
    createProfile();
}

bool SyncSetupController::deleteProfile()
{
    emit signal_showPleaseWait();
    // True means only that the request was accepted: the overlay stays and the outcome comes as
    // REQUEST_DELETE_PROFILE.
    if (actionController->deleteProfile(profileModel))
        return true;
    emit signal_hidePleaseWait();
    return false;
}

void SyncSetupController::slot_replaceProfile()
{
    // The engine deletes as a job of its own: the new profile waits for its end.
    replacing = true;
    // The mark is set before this call, so an answer that arrives during it already finds the
    // mark. A refusal clears it and is reported through the same signal as a failed deletion.
    if (!deleteProfile()) {
        replacing = false;
        emit signal_profileDeletionError(vl::core::RequestResult::fromValue(
            QStringLiteral("0"), QStringLiteral("ERROR"), QString()));
    }
}

// ---- Services and the first synchronisation ----------------------------------------

void SyncSetupController::initializeServices() { emit signal_initServicesInstallation(doInstallSkype, false, true); }

void SyncSetupController::setServicesInstall(bool, bool installSkype, bool createOnlineAccount)
{
    doInstallSkype = installSkype;
    // The profile may be null when no login profile is set; the online account choice is then
    // dropped, while the Skype choice above is kept.
    if (const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile())
        profile->setUseOnlineAccount(createOnlineAccount);
}

void SyncSetupController::initSkypeInstallPath()
{
    static const QRegularExpression u3Variable(QStringLiteral("^U3_APP_DATA_PATH.*"));
    QString u3DataPath;
    // Entries have the form NAME=value, so "U3_APP_DATA_PATH=E:\Data" is cut down to "E:\Data".
    for (const QString& entry : QProcess::systemEnvironment()) {
        if (u3Variable.match(entry).hasMatch()) {
            u3DataPath = entry;
            u3DataPath.remove(QStringLiteral("U3_APP_DATA_PATH="));
            break;
        }
    }
    const auto brand = branding();
    // The U3 path is used only for a U3 brand with a value found in the environment; otherwise
    // Skype is looked for under the install path.
    skypeInstallPath
        = brand && brand->isU3() && !u3DataPath.isEmpty() ? u3DataPath : InstallPathSingleton::getInstallPath();
    // Skype is proposed by default only where it is not yet installed; setServicesInstall can
    // overrule this.
    doInstallSkype = !actionController->isSkypeInstalled(skypeInstallPath);
}

void SyncSetupController::downloadSkype()
{
    // During the download a failure goes straight to slot_startSync, so a missing Skype does not
    // hold up the synchronisation.
    connect(skypeModel.data(), &vl::model::SkypeModel::signal_skypedownloaded, this,
        &SyncSetupController::slot_installSkype, Qt::UniqueConnection);
    connect(skypeModel.data(), &vl::model::SkypeModel::signal_skypeFailed, this, &SyncSetupController::slot_startSync,
        Qt::UniqueConnection);
    actionController->downloadSkype(skypeModel, skypeInstallPath);
}

void SyncSetupController::slot_installSkype()
{
    // From here a failure means the installation failed and must show its message first. Left
    // connected, the download's handler would start the run before the message was closed.
    disconnect(skypeModel.data(), &vl::model::SkypeModel::signal_skypeFailed, this,
        &SyncSetupController::slot_startSync);
    connect(skypeModel.data(), &vl::model::SkypeModel::signal_skypeInstalled, this,
        &SyncSetupController::slot_startSync, Qt::UniqueConnection);
    connect(skypeModel.data(), &vl::model::SkypeModel::signal_skypeFailed, this,
        &SyncSetupController::slot_processSkypeError, Qt::UniqueConnection);
    actionController->installSkype(skypeModel, skypeInstallPath);
}

void SyncSetupController::slot_processSkypeError(QString key)
{
    // However the message ends, the run follows it, unless the wizard went.
    if (showMessage(key))
        slot_startSync();
}

bool SyncSetupController::showMessage(const QString& key)
{
    // The message runs the event loop: the wizard may be closed, or the
    // program told to quit, before it returns.
    const QPointer<SyncSetupController> self(this);
    // Without a window factory no message appears, but the caller still gets a valid answer about
    // going on.
    if (const auto windows = IWindowFactory::getInstance()) {
        const auto message = windows->createMessageDialog(nullptr);
        message->setOKCancelButton(IMessageDialog::OK_BUTTON);
        message->setInfo(key);
        message->exec();
    }
    // Tests the guarded pointer first and touches no member, since the object may have been
    // destroyed during exec().
    return self && !VlApplication::isQuitRequested();
}

void SyncSetupController::slot_startSync()
{
    if (syncStarted)
        return;
    // Set before the engine is called, so a second Skype signal arriving meanwhile cannot start
    // another run.
    syncStarted = true;
    actionController->startSync(vl::model::ModelLazyFactory::getSyncStartModel());
}

void SyncSetupController::slot_stopAction()
{
    actionController->stopSync();
    // An engine may never report the end of a stopped run (the shipped
    // library reports nothing at all): the run page stops waiting now, and a
    // run still waiting for the Skype step never starts. An end the engine
    // sends later only says so again.
    syncStarted = true;
    // The end is reported on the model from the same factory getter that slot_startSync uses for
    // the engine, so the run page needs no separate path for an interrupted run.
    vl::model::ModelLazyFactory::getSyncStartModel()->endSync(QStringLiteral("INTERRUPTED"));
}

} // namespace vl::controller
