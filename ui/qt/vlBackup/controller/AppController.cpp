#include "controller/AppController.h"

#include "controller/ILoginWindow.h"
#include "controller/IMessageDialog.h"
#include "controller/ISysTray.h"
#include "controller/IWindowFactory.h"
#include "controller/OnlineBackupController.h"
#include "core/BrandingSingleton.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "model/BackupManagerInstallationModel.h"
#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "platform/macos/ProcessControl.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace vl::controller {

using vl::parser::CommandLineParser;
using vl::core::InstallPathSingleton;
using vl::core::VlApplication;

namespace {

int currentAction() { return VlApplication::commandLine.getAction(); }

} // namespace

AppController::AppController()
    : loginPolicy(VlApplication::commandLine.getLoginPolicy())
    , branding(vl::branding::BrandingSingleton::getBranding())
    , windows(IWindowFactory::getInstance())
{
    Q_ASSERT(windows);
    const QString splash = branding->getSplashScreen();
    // A text of its own: the thread shares nothing with the branding's.
    splashPicture
        = std::async(std::launch::async, [path = QString(splash.constData(), splash.size())] { return QImage(path); });
    // Only the backup line's engine reports its drive.
    if (auto* backup = qobject_cast<vl::core::BackupActionController*>(actionController.data())) {
        connect(backup, &vl::core::BackupActionController::signal_devicePlugged, this,
            &AppController::slot_devicePlugged, Qt::QueuedConnection);
        // Made here so that it exists before the first window opens.
        connect(backup, SIGNAL(signal_internetConnected()), OnlineBackupController::getInstance().data(),
            SLOT(slot_internetConnected()));
    }
    auto* engine = appActionController.data();
    connect(engine, &vl::core::AppActionController::signal_proposeUpdateDownload, this,
        &AppController::slot_proposeUpdateDownloadDialog);
    connect(engine, &vl::core::AppActionController::signal_proposeInstall, this,
        &AppController::slot_ProposeDirectInstall);
    connect(engine, &vl::core::AppActionController::signal_noUpdateAvailable, this,
        &AppController::slot_noUpdateAvailable);
    connect(engine, &vl::core::AppActionController::signal_updateConnectionFailed, this,
        &AppController::slot_updateConnectionFailed);
}

AppController::~AppController()
{
    mainWindow.reset();
    loginWindow.reset();
    setupWindow.reset();
    splashScreen.reset();
    sysTray.reset();
    branding.reset();
}

void AppController::slot_engineAppStarted()
{
    AbstractAppController::slot_engineAppStarted();
    actionController->setupEngine();
    setLocalLanguage();

    const int action = currentAction();
    if (action == CommandLineParser::ACTION_STOP || action == CommandLineParser::ACTION_QUICK_STOP) {
        stopRunningCopy();
        return;
    }
    if (action == CommandLineParser::ACTION_MOVE_TO) {
        // Nothing to show for this action: end rather than linger unseen.
        VlApplication::quit(false);
        return;
    }
    const int running = appActionController->getNumberOfProcessRunning(branding->getApplicationName());
    if (running > 1) {
        showCriticalMessage(QStringLiteral("QT_SYNC_IHM_ALREADY_LAUNCHED"));
        VlApplication::quit(false);
        return;
    }
    if (running < 0) {
        // Nobody can tell whether another copy works on the same data: running
        // now could make two.
        showCriticalMessage(QStringLiteral("QT_SYNC_GENERIC_ERROR"));
        VlApplication::quit(false);
        return;
    }

    splashScreen = windows->createSplashScreen(
        splashPicture.valid() ? QPixmap::fromImage(splashPicture.get()) : QPixmap(branding->getSplashScreen()));
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->setStyleSheet(branding->getStyleSheet());
    if (action != CommandLineParser::ACTION_RESET && action != CommandLineParser::ACTION_CHANGE_PASSWORD) {
        showWindow(splashScreen.data());
        // Making the tray icon asks the desktop whether it has a tray, which
        // takes long: it comes right after the first window a person acts on
        // has been painted.
        trayPending = true;
    } else {
        makeSysTray(false);
    }
    // Paint the splash screen before the work that follows.
    QCoreApplication::processEvents();

    if (branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP) {
        // The desktop personality's manager has no such slot and stays unconnected.
        if (auto* manager
            = qobject_cast<vl::model::BackupManagerInstallationModel*>(vl::model::ModelLazyFactory::getProfileManager().data())) {
            connect(actionController.data(), &vl::core::IActionController::signal_engineStarted, manager,
                &vl::model::BackupManagerInstallationModel::slot_engineStarted, Qt::UniqueConnection);
            manager->holdStateRead();
        }
    }

    const int minimum = branding->getMinimumSizePassword();
    if (!VlApplication::commandLine.getDatapath().isEmpty() && InstallPathSingleton::getInstallPath().isEmpty()) {
        showCriticalMessage(QStringLiteral("QT_SYNC_GENERIC_ERROR"));
        VlApplication::quit(false);
        return;
    }
    const auto tooShort = [minimum](const QString& password) {
        return !password.isEmpty() && password.size() < minimum;
    };
    if (tooShort(loginPolicy.password) || tooShort(loginPolicy.newPassword)) {
        windows->showCriticalMessage(branding->getApplicationName(),
            appActionController->translate(QStringLiteral("QT_BACKUP_BCKP_PROFILE_PASSWORD_LENGTH_ERROR"))
                + QLatin1Char(' ') + QString::number(minimum) + QLatin1Char(' ')
                + appActionController->translate(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CHARACTERS")));
        VlApplication::quit(false);
        return;
    }

    start();

    if (!VlApplication::isQuitRequested()) {
        appActionController->checkForUpdate(QString::number(branding->getProductID()),
            VlApplication::getVersionNumber(), InstallPathSingleton::getVid(), InstallPathSingleton::getPid(),
            InstallPathSingleton::getSerial(), 0, 0, QString(), InstallPathSingleton::getTemporaryUpdatePath(),
            QStringLiteral("FIRSTINSTALL"));
    }
}

void AppController::start()
{
    if (actionController->isConfigFound(InstallPathSingleton::getInstallPath())) {
        installed = true;
        actionController->startEngine();
        return;
    }
    if (currentAction() == CommandLineParser::ACTION_RESET) {
        VlApplication::quit(false);
        return;
    }
    if (loginPolicy.forceBackup && !loginPolicy.profile.isEmpty()) {
        // Asked to back up a profile (the tray agent's launch) on a drive that
        // holds none: setting the drive up instead would leave the person
        // wondering where the profile went.
        // The program's own text: an engine without the key still tells it, in English.
        windows->showCriticalMessage(branding->getApplicationName(),
            appActionController
                ->translateOr(QStringLiteral("QT_BACKUP_BCKP_STARTUP_PROFILE_NOT_ON_DRIVE"),
                    QStringLiteral("The profile \"%1\" is not on this drive, so it cannot be backed up from here. "
                                   "Plug in the drive that holds it, or start the program without a profile to set "
                                   "this drive up."))
                .arg(loginPolicy.profile));
        VlApplication::quit(false);
        return;
    }
    installed = InstallPathSingleton::isRootDrive() || VlApplication::commandLine.isSkipInstaller();
    openSetup();
}

void AppController::slot_engineStarted()
{
    engineStarted = true;
    const int action = currentAction();
    if (action == CommandLineParser::ACTION_RESET) {
        resetProfile();
        return;
    }
    if (action == CommandLineParser::ACTION_CHANGE_PASSWORD) {
        changePassword();
        return;
    }
    openLogin(false);
}

void AppController::resetProfile()
{
    auto profile = QSharedPointer<vl::model::ProfileModel>::create();
    profile->setProfileName(loginPolicy.profile);
    // The engine deletes the profile after its answer and says when it is
    // done: quitting at once would stop the deletion before it ends.
    connect(
        actionController.data(), &vl::core::IActionController::signal_profileDeleted, this,
        [] { VlApplication::quit(false); }, Qt::QueuedConnection);
    if (!actionController->deleteProfile(profile))
        VlApplication::quit(false);
}

void AppController::changePassword()
{
    const bool backupLine = branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
    // The backup engine's answer is read back into the profile, which only a
    // backup profile can take.
    QSharedPointer<vl::model::ProfileModel> profile = backupLine
        ? QSharedPointer<vl::model::ProfileModel>(QSharedPointer<vl::model::BackupProfileModel>::create())
        : QSharedPointer<vl::model::ProfileModel>::create();
    profile->setProfileName(loginPolicy.profile);
    profile->setProfilePasswordOld(loginPolicy.password);
    profile->setProfilePassword1(loginPolicy.newPassword);
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);

    // On the backup line the request only opens the profile; the engine
    // changes the password later and says so. Quitting at once would stop the
    // event poll before that, and the change would never happen.
    const bool waitForOutcome = backupLine;
    if (waitForOutcome) {
        waitingForPasswordChange = true;
        connect(actionController.data(), &vl::core::IActionController::signal_pwdChangeResult, this,
            &AppController::finishPasswordChange, Qt::UniqueConnection);
    }
    if (!actionController->changeProfilePassword()) {
        waitingForPasswordChange = false;
        showCriticalMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
        VlApplication::quit(false);
        return;
    }
    if (!waitForOutcome) {
        VlApplication::quit(false);
        return;
    }
    QTimer::singleShot(passwordChangeTimeout, this, [this] { finishPasswordChange(QStringLiteral("TIMEOUT")); });
}

void AppController::finishPasswordChange(const QString& outcome)
{
    if (!waitingForPasswordChange)
        return;
    waitingForPasswordChange = false;
    if (!outcome.isEmpty())
        showCriticalMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
    VlApplication::quit(false);
}

void AppController::stopRunningCopy()
{
    const QString name = branding->getApplicationName();
    if (appActionController->getNumberOfProcessRunning(name) < 2) {
        vl::core::DetachedProcess::start(
            siblingProgram(InstallPathSingleton::getCurrentExecutablePath()), { QStringLiteral("--quickstop") });
    } else if (vlmac::quitRunningCopies(name.toStdString()) == 0) {
        // Only the proven holder of this login's lock is ever asked.
        qWarning("%s: no running copy of this login could be asked to quit", qPrintable(name));
    }
    VlApplication::quit(false);
}

QString AppController::siblingProgram(QString path) const
{
    const int exe = path.indexOf(QLatin1String(".exe"));
    if (exe >= 0)
        path.insert(exe, QLatin1String("MFC"));
    path = QDir::toNativeSeparators(path);
    if (!branding->isU3()) {
        const int last = path.lastIndexOf(QDir::separator());
        if (last >= 0)
            path.insert(last, QDir::separator() + branding->getDataFolderName());
    }
    return path;
}

void AppController::setLocalLanguage()
{
    appActionController->setLanguage(getLocalLanguage());
    emit signal_languageChanged();
}

void AppController::slot_devicePlugged(bool isUnplugged)
{
    if (!isUnplugged)
        return;
    // The program ends with its drive: the person is told why before it goes.
    showCriticalMessage(QStringLiteral("QT_MANAGER_DRIVE_UNPLUGGED_BALOON"));
    VlApplication::quit(true);
}

void AppController::slot_quitApplication() { VlApplication::quit(false); }

void AppController::slot_rescanDevice() { actionController->rescanDevice(); }

void AppController::showCriticalMessage(const QString& key)
{
    windows->showCriticalMessage(branding->getApplicationName(), appActionController->translate(key));
}

} // namespace vl::controller
