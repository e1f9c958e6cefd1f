/*
 * Keeps a tray agent waiting for a drive that carries a copy of the backup application, then hands
 * the work over to that copy. The engine's queued signals drive it: a found path is stored, the
 * engine is started on the folder around it, and slot_engineStarted() chooses between self-update,
 * waiting for a button press, launching at once and asking for a password. A typed password comes
 * back through slot_processRequestResult(), which launches the copy or prompts again. The flag
 * installationHandled admits one drive at a time and must be cleared on each path that gives a
 * copy up. The tray, the windows and the menu may be missing when no window factory exists, so
 * their users test for null.
 */
#include "controller/BackupManagerController.h"

#include "controller/ITrayAgentWindows.h"
#include "core/BrandingSingleton.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/PathTool.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "engine/EngineString.h"
#include "model/BackupProfileModel.h"
#include "vlBackup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMenu>
#include <QStyleFactory>

#include <sys/stat.h>

namespace vl::controller {

using vl::core::VlApplication;
using vl::parser::CommandLineParser;

namespace {

// Filled by getInstance() and emptied when the application is about to quit.
QSharedPointer<BackupManagerController> BackupManagerControllerInstance;

// The tray image of each notice is set in showBalloon().
struct NoticeRow {
    const char* toolTip; // null: unchanged
    const char* balloon;
    QSystemTrayIcon::MessageIcon balloonIcon;
    int duration;
    // English of a notice of the program's own, for an engine without its keys.
    const char* toolTipEnglish = nullptr;
    // Handed to translateOr() along with the key. Rows that leave it null pass a null QString,
    // since QString::fromUtf8(nullptr) yields one.
    const char* balloonEnglish = nullptr;
};

// Indexed by the Notice enum, so the order of the rows must follow the enum's values:
// NOTICE_LAUNCHING is 5 and picks the sixth row. A new notice needs its row at the matching
// position, or showBalloon() shows another notice's text.
const NoticeRow kNotices[] = {
    { nullptr, "QT_MANAGER_CLOSE_BEFORE_UNINSTALL", QSystemTrayIcon::Warning, 5000 },
    { "QT_MANAGER_SCANNING_TOOLTIP", "QT_MANAGER_UNINSTALLING", QSystemTrayIcon::NoIcon, 1000 },
    { "QT_MANAGER_SCANNING_TOOLTIP", "QT_MANAGER_SCANNING_BALOON", QSystemTrayIcon::NoIcon, 1000 },
    { "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP",
        QSystemTrayIcon::Information, 5000 },
    { "QT_MANAGER_DRIVE_UNPLUGGED_TOOLTOP", "QT_MANAGER_DRIVE_UNPLUGGED_BALOON", QSystemTrayIcon::Warning,
        5000 },
    { "QT_MANAGER_BRACKUP_LAUNCHING_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCHING_BALOON",
        QSystemTrayIcon::Information, 5000 },
    { "QT_MANAGER_BRACKUP_LAUNCH_FAILED_TOOLTIP", "QT_MANAGER_BRACKUP_LAUNCH_FAILED_BALOON",
        QSystemTrayIcon::Warning, 5000, "Your backup could not be started",
        "The backup program on your drive could not be started." },
};

// The folder that holds `path`, as an absolute path.
QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The found copy's program, only when it lies inside the copy's bundle and on
// the bundle's own file system: nothing outside the drive's copy is started.
QString programInsideBundle(const QString& bundle)
{
    const QFileInfo bundleInfo(bundle);
    // The canonical path has its symbolic links resolved and is empty when nothing exists at the
    // path, so a drive that has gone meanwhile ends here.
    const QString bundlePath = bundleInfo.canonicalFilePath();
    if (bundlePath.isEmpty() || !bundleInfo.isDir())
        return {};
    const QFileInfo program = vl::core::PathTool::getExecutableFile(bundleInfo);
    const QString programPath = program.canonicalFilePath();
    // Both paths are canonical, so a link inside the bundle that leads elsewhere fails the prefix
    // test. The added slash matters: without it "/media/usb/App2/run" would count as lying inside
    // "/media/usb/App".
    if (programPath.isEmpty() || !QFileInfo(programPath).isFile()
        || !programPath.startsWith(bundlePath + QLatin1Char('/')))
        return {};
    struct stat bundleStat {
    };
    struct stat programStat {
    };
    // A path below the bundle can still belong to another file system mounted there, which the
    // prefix test cannot notice. Comparing the device numbers catches it, and a failing stat()
    // counts as a refusal too.
    if (::stat(QFile::encodeName(bundlePath).constData(), &bundleStat) != 0
        || ::stat(QFile::encodeName(programPath).constData(), &programStat) != 0
        || bundleStat.st_dev != programStat.st_dev)
        return {};
    return programPath;
}

// Dot-separated version parts as numbers; a part that is no number counts 0.
QList<qulonglong> versionParts(const QString& version)
{
    // "3.1.16189" gives 3, 1, 16189. An empty string still splits into one empty part and so gives
    // a single 0, which means the list has at least one entry.
    QList<qulonglong> parts;
    for (const QString& part : version.trimmed().split(QLatin1Char('.')))
        parts.append(part.toULongLong());
    return parts;
}

} // namespace

BackupManagerController::BackupManagerController()
    : backupActionController(vl::core::BackupActionController::getInstance())
{
    // The connections to the engine are queued: the slots run later from this object's event loop
    // and not inside the engine's emit, so they may stop or restart the engine without doing so in
    // the middle of its signal.
    auto* engine = appActionController.data();
    connect(engine, &vl::core::AppActionController::signal_installationFound, this,
        &BackupManagerController::slot_installationFound, Qt::QueuedConnection);
    connect(engine, &vl::core::AppActionController::signal_installDeviceUnplugged, this,
        &BackupManagerController::slot_installDeviceUnplugged, Qt::QueuedConnection);
    connect(engine, &vl::core::AppActionController::signal_buttonPushed, this,
        &BackupManagerController::slot_buttonPushed, Qt::QueuedConnection);

    // The cast fails under a plain QCoreApplication, which has no styles; the style sheet and the
    // style are then left out.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (const auto branding = vl::branding::BrandingSingleton::getBranding())
            application->setStyleSheet(branding->getStyleSheet());
        // The old clean-looks style is gone from Qt; Fusion is its successor.
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(style);
    }
    // Must come before the actions below, because their texts are translated once, when they are
    // created.
    setLocalLanguage();
    // The agent lives in the tray. Without this, closing the about window or the password prompt
    // could end the whole process, as Qt quits by default with the last window.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // The factory may be null. There is then no about window and no tray icon, and showBalloon()
    // and slot_openAboutDialog() return early.
    const auto windows = ITrayAgentWindows::getInstance();
    if (windows)
        aboutWidget = windows->createAboutWidget(VlApplication::getVersionNumber());
    greenIcon = QIcon(QStringLiteral(":/res/images/Green_64x64.png"));
    redIcon = QIcon(QStringLiteral(":/res/images/Red_64x64.png"));
    blueIcon = QIcon(QStringLiteral(":/res/images/Blue_64x64.png"));

    // This object is the parent and owner of both actions; adding them to the menu does not pass
    // on ownership.
    exitAction = new QAction(QIcon(QStringLiteral(":/res/images/button_quit.png")),
        appActionController->translate(QStringLiteral("QT_BACKUP_BCKP_G_EXIT")), this);
    aboutAction = new QAction(QIcon(QStringLiteral(":/res/images/button_info.png")),
        appActionController->translate(QStringLiteral("QT_BACKUP_BCKP_MAIN_INTERFACE_ABOUT_BTN")), this);
    connect(exitAction, &QAction::triggered, this, &BackupManagerController::slot_quitApplication);
    connect(aboutAction, &QAction::triggered, this, &BackupManagerController::slot_openAboutDialog);

    trayMenu = std::make_unique<QMenu>();
    trayMenu->addAction(exitAction);
    trayMenu->addAction(aboutAction);
    if (windows)
        trayIcon = windows->createTrayIcon();
    if (trayIcon) {
        // An icon without a picture does not show on a desktop: the agent
        // starts by looking for drives, so it shows the scanning picture.
        trayIcon->setIcon(blueIcon);
        // The icon gets a bare pointer while trayMenu keeps ownership, so the menu has to live
        // longer than this object's use of the icon.
        trayIcon->setContextMenu(trayMenu.get());
        trayIcon->show();
    }
}

BackupManagerController::~BackupManagerController()
{
    // The icon is released here in the body, before the members are destroyed, so trayMenu, whose
    // bare pointer the icon was given, is still there at that moment.
    quitTimer.stop();
    loginDialog.reset();
    trayIcon.reset();
    aboutWidget.reset();
    backupActionController.reset();
}

QSharedPointer<BackupManagerController> BackupManagerController::getInstance()
{
    if (!BackupManagerControllerInstance) {
        BackupManagerControllerInstance = QSharedPointer<BackupManagerController>(new BackupManagerController);
        // Its tray and windows must go while the application still stands.
        if (auto* application = QCoreApplication::instance()) {
            // This drops only the reference kept here: a caller still holding the returned pointer
            // keeps the controller alive. Passing the application as the context ties the
            // connection to its lifetime.
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                [] { BackupManagerControllerInstance.reset(); });
        }
    }
    return BackupManagerControllerInstance;
}

void BackupManagerController::setLocalLanguage() { appActionController->setLanguage(getLocalLanguage()); }

// ---- Start-up and removal -------------------------------------------------------

void BackupManagerController::slot_engineAppStarted()
{
    // The base class handles the event first. Removal mode then takes over completely, without a
    // scan or the check for a second agent below.
    AbstractAppController::slot_engineAppStarted();
    if (VlApplication::commandLine.getAction() == CommandLineParser::ACTION_UNINSTALL) {
        runRemovalMode();
        return;
    }
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    const int running = appActionController->getNumberOfProcessRunning(branding->getApplicationName());
    // The count is taken to include this process: runRemovalMode() reads 1 as being alone. With 2
    // or more another agent already serves the tray, so this one leaves before scanning.
    if (running >= 2) {
        slot_applicationQuit();
        return;
    }
    if (!VlApplication::commandLine.getLoginPolicy().noAutoScan)
        appActionController->scanDevices();
    showBalloon(NOTICE_SCANNING);
}

void BackupManagerController::runRemovalMode()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    // The software is removed only when this is the sole running process of that name; otherwise
    // the user is asked to close the others first. Either way the process ends after the delay
    // below.
    if (appActionController->getNumberOfProcessRunning(branding->getApplicationName()) == 1) {
        showBalloon(NOTICE_UNINSTALLING);
        appActionController->uninstallManagerSoftware();
    } else {
        showBalloon(NOTICE_CLOSE_BEFORE_UNINSTALL);
    }
    // UniqueConnection keeps a second call from connecting the timer twice. The delay of
    // kQuitDelayMs, 5 seconds, leaves the notice up for a while before the tray icon goes.
    connect(&quitTimer, &QTimer::timeout, this, &BackupManagerController::slot_applicationQuit, Qt::UniqueConnection);
    quitTimer.start(kQuitDelayMs);
}

// ---- A copy found on a drive -----------------------------------------------------

void BackupManagerController::slot_installationFound(const QString& path)
{
    // While one copy is being handled, further finds are dropped and not queued. The flag is
    // cleared by launchBackup(), by conditionalLaunch() when the copy already runs, by
    // releaseInstallation(), and when the engine fails to start.
    if (installationHandled)
        return;
    installationHandled = true;
    showBalloon(NOTICE_COPY_FOUND);
    // The path is kept after the launch as well: slot_buttonPushed() uses it to start the same
    // copy again.
    installationPath = path;
    // Forgets a press that belonged to an earlier copy, which would otherwise make
    // slot_engineStarted() skip the self-update and the button mode for this one.
    buttonPushed = false;
    startEngineOnCopy();
}

void BackupManagerController::startEngineOnCopy()
{
    // Set up anew on each start, because launchBackup() tears the engine down before it hands over
    // to the copy.
    backupActionController->setupEngine();
    // The engine works on the folder around the copy, not on the copy itself: for "/media/usb/App"
    // it is started on "/media/usb".
    backupActionController->startEngine(folderOf(installationPath));
}

void BackupManagerController::slot_engineStarted()
{
    // Read again on each start, since the default profile belongs to the drive and another one may
    // be plugged in now.
    initializeDefautlProfile();
    // The order of the tests is the priority. A button press launches at once, ahead of the
    // self-update; otherwise an update that was started replaces the launch, and button mode puts
    // it off until the press.
    if (buttonPushed) {
        conditionalLaunch(hasDefaultProfile, defaultProfileName, defaultProfileEncrypted, defaultProfileHint);
        return;
    }
    if (VlApplication::commandLine.isAutoUpdateEnabled() && hasDefaultProfile && runSelfUpdate())
        return;
    // The setting comes from the translation table. In button mode the method stops here with the
    // engine running; slot_buttonPushed() later starts the engine again, and the next pass through
    // this slot launches the copy.
    if (appActionController->translate(QStringLiteral("BUTTON_MODE")) == QLatin1String("true"))
        return;
    conditionalLaunch(hasDefaultProfile, defaultProfileName, defaultProfileEncrypted, defaultProfileHint);
}

void BackupManagerController::initializeDefautlProfile()
{
    // Cleared before the lookup, so that a drive without a default profile, seen by its empty
    // name, does not inherit the name, hint or encryption of the drive before it.
    hasDefaultProfile = false;
    defaultProfileEncrypted = false;
    defaultProfileName.clear();
    defaultProfileHint.clear();
    const auto profile = backupActionController->getProfileManagerDefaultProfile();
    if (profile.name.isEmpty())
        return;
    hasDefaultProfile = true;
    defaultProfileName = profile.name;
    defaultProfileEncrypted = profile.doCrypt;
    defaultProfileHint = profile.hint;
}

void BackupManagerController::conditionalLaunch(
    bool withDefaultProfile, QString name, bool encrypted, const QString& hint)
{
    // The copy's file name serves as the process name. If the copy is already running, a second
    // one is not started: the engine is let go and the next drive can be handled.
    if (appActionController->isProcessRunning(QFileInfo(installationPath).fileName())) {
        backupActionController->stopEngine();
        installationHandled = false;
        return;
    }
    // Three outcomes: without a default profile the copy opens with no arguments, a plain profile
    // is backed up at once, and an encrypted one needs its password first. In the last case the
    // launch follows from slot_processRequestResult().
    if (!withDefaultProfile)
        launchBackup(false, QString(), QString());
    else if (!encrypted)
        launchBackup(true, name, QString());
    else
        openAskPasswordDialog(name, hint);
}

void BackupManagerController::launchBackup(bool withProfile, const QString& profile, const QString& password)
{
    // Resolved before anything is announced: only a copy that starts is.
    const QString program = programInsideBundle(installationPath);
    // The agent's own engine is stopped and then torn down before the copy starts, so the two do
    // not work on the drive at the same time. startEngineOnCopy() sets it up again for the next
    // drive.
    backupActionController->stopEngine();
    backupActionController->tearDownEngine();
    installationHandled = false;

    QStringList arguments;
    QByteArray input;
    if (withProfile) {
        arguments << QStringLiteral("--force-backup") << QStringLiteral("--profile=") + profile;
        // The password goes through the copy's standard input: an argument
        // list is readable by every local user.
        if (!password.isEmpty()) {
            // The flag and the input go together: the copy is told to read its standard input only
            // when there is a password to send.
            arguments << QStringLiteral("--pwd-stdin");
            input = password.toUtf8();
        }
    }
    // An empty program, meaning that programInsideBundle() refused the copy, ends the expression
    // before any process is started, and the user sees the launch-failed notice.
    const bool started = !program.isEmpty()
        && vl::core::DetachedProcess::start(
            program, arguments, folderOf(QFileInfo(installationPath).canonicalFilePath()), input);
    showBalloon(started ? NOTICE_LAUNCHING : NOTICE_LAUNCH_FAILED);
}

// ---- The password prompt ------------------------------------------------------

void BackupManagerController::openAskPasswordDialog(const QString& name, const QString& hint)
{
    // The dialog is made once and used again for later drives. The name given at creation is
    // therefore not enough, and setProfileManager() below sets the name and the hint on each
    // opening.
    if (!loginDialog) {
        const auto windows = ITrayAgentWindows::getInstance();
        if (!windows)
            return;
        loginDialog = windows->createLoginDialog(name);
        // These connections go by signature text through the object behind the interface and are
        // matched only at run time. Renaming a signal or slot, or changing its parameters, breaks
        // the prompt without a compile error.
        connect(loginDialog->object(), SIGNAL(signal_login(QString, QString)), this,
            SLOT(slot_passwordEntered(QString, QString)));
        connect(loginDialog->object(), SIGNAL(signal_cancelled()), this, SLOT(slot_passwordCancelled()));
    }
    loginDialog->setProfileManager(name, hint);
    // Removes the wrong-password mark that an earlier attempt may have left on the reused dialog.
    loginDialog->setBadPassword(false);
    loginDialog->show();
}

void BackupManagerController::openAskPasswordDialogBadPwd(const QString& name)
{
    // Normally the dialog that took the wrong password still exists. If it has to be made here, it
    // appears without a hint.
    if (!loginDialog)
        openAskPasswordDialog(name, QString());
    // Tested a second time because openAskPasswordDialog() leaves the pointer null when there is
    // no window factory.
    if (!loginDialog)
        return;
    loginDialog->setBadPassword(true);
    loginDialog->show();
}

void BackupManagerController::slot_passwordEntered(const QString& login, const QString& password)
{
    // Both values are kept because the answer arrives later: slot_processRequestResult() needs
    // them to launch the copy, and the login alone to prompt again after a wrong password.
    enteredLogin = login;
    enteredPassword = password;
    (void)backupActionController->setCurrentProfile(login, password);
}

void BackupManagerController::slot_passwordCancelled()
{
    // The copy will not be launched: the next drive is handled again.
    enteredPassword.clear();
    releaseInstallation();
}

void BackupManagerController::releaseInstallation()
{
    // The engine is only stopped, not torn down as in launchBackup(), and installationPath stays,
    // so the button can still start this copy.
    backupActionController->stopEngine();
    installationHandled = false;
}

void BackupManagerController::slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result)
{
    switch (type) {
    case vl::core::REQUEST_LOAD_PROFILE: {
        // Moved out of the member before the launch, so that the controller no longer holds the
        // password once the copy is running.
        const QString password = enteredPassword;
        enteredPassword.clear();
        launchBackup(true, enteredLogin, password);
        break;
    }
    case vl::core::REQUEST_WRONG_PASSWORD: openAskPasswordDialogBadPwd(enteredLogin); break;
    case vl::core::REQUEST_ENGINE_STARTED:
        // A copy whose engine did not start is given up, so that the next drive is handled.
        if (result.isError())
            installationHandled = false;
        break;
    default: break;
    }
}

// ---- Drive events ---------------------------------------------------------------

void BackupManagerController::slot_buttonPushed()
{
    // Without a found copy there is nothing the button could start.
    if (installationPath.isEmpty())
        return;
    // Makes slot_engineStarted() launch straight away, past the self-update and the wait for a
    // button. It has to be set before the engine starts.
    buttonPushed = true;
    startEngineOnCopy();
}

void BackupManagerController::slot_installDeviceUnplugged(const QString&) { showBalloon(NOTICE_UNPLUGGED); }

// ---- Notices --------------------------------------------------------------------

void BackupManagerController::showBalloon(int notice)
{
    // Guards the table index and the missing tray. Without an icon a notice has nowhere to appear
    // and is dropped.
    if (notice < 0 || notice >= int(std::size(kNotices)) || !trayIcon)
        return;
    const NoticeRow& row = kNotices[notice];
    switch (notice) {
    case NOTICE_SCANNING: trayIcon->setIcon(blueIcon); break;
    case NOTICE_COPY_FOUND:
    case NOTICE_LAUNCHING: trayIcon->setIcon(greenIcon); break;
    case NOTICE_UNPLUGGED:
    case NOTICE_LAUNCH_FAILED: trayIcon->setIcon(redIcon); break;
    // The two removal notices leave the current picture as it is.
    default: break;
    }
    if (row.toolTip)
        trayIcon->setToolTip(
            appActionController->translateOr(QLatin1String(row.toolTip), QString::fromUtf8(row.toolTipEnglish)));
    // Tested only after the picture and the tooltip are set, so a tray that cannot show balloons
    // still reflects the state.
    if (!trayIcon->supportsMessages())
        return;
    trayIcon->showMessage(appActionController->translate(QStringLiteral("PRODUCTNAME")),
        appActionController->translateOr(QLatin1String(row.balloon), QString::fromUtf8(row.balloonEnglish)),
        row.balloonIcon, row.duration);
}

// ---- Self-update ----------------------------------------------------------------

bool BackupManagerController::isNewerVersion(const QString& current, const QString& other)
{
    const QList<qulonglong> mine = versionParts(current);
    const QList<qulonglong> theirs = versionParts(other);
    // The first differing part decides: for "3.9" against "3.10" the parts 3 and 3 are equal, then
    // 9 < 10 makes the second newer, where comparing text would say the opposite.
    for (int i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        // A missing part counts as 0, so "2.1" and "2.1.0" are equal and neither is newer than the
        // other.
        const qulonglong a = mine.value(i, 0);
        const qulonglong b = theirs.value(i, 0);
        if (a != b)
            return a < b;
    }
    return false;
}

QString BackupManagerController::getVersionFromOption(const QString& profileXml)
{
    // Text that is not well-formed XML gets the same default version as a missing element. An
    // attribute that is present but empty is returned as it stands.
    QDomDocument document;
    if (!document.setContent(profileXml))
        return QStringLiteral("2.0.0");
    const QDomElement gui = document.firstChildElement(QStringLiteral("profile"))
                                .firstChildElement(QStringLiteral("options"))
                                .firstChildElement(QStringLiteral("gui"));
    // firstChildElement() on a null element gives another null element, so this one test covers a
    // gap at any level of the chain above.
    if (gui.isNull() || !gui.hasAttribute(QStringLiteral("version")))
        return QStringLiteral("2.0.0");
    return gui.attribute(QStringLiteral("version"));
}

bool BackupManagerController::runSelfUpdate()
{
    // The version compared is the one stored in the drive's default profile, not one read from the
    // program found there. The caller has already checked hasDefaultProfile, so the name is set.
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    (void)backupActionController->readProfile(defaultProfileName, *profile, false);
    if (!isNewerVersion(VlApplication::getVersionNumber(), profile->getVersionNumber()))
        return false;

    // The target is the installed application: install path, one separator, application name. The
    // separator is added only if the path does not already end with one.
    QString target = vl::core::InstallPathSingleton::getInstallPath();
    if (!target.endsWith(QDir::separator()))
        target += QDir::separator();
    target += vl::branding::BrandingSingleton::getBranding()->getApplicationName();

    // Expects the copy to be a folder with Contents/MacOS inside. With any other layout no update
    // is made, and the caller goes on to the normal launch.
    QDir folder(installationPath);
    if (!folder.cd(QStringLiteral("Contents")) || !folder.cd(QStringLiteral("MacOS")))
        return false;
    const QFileInfoList entries = folder.entryInfoList(
        QStringList { QStringLiteral("*") }, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The program is recognised by being the only entry. With none or several there is no telling
    // which one to use; a subfolder counts as an entry too.
    if (entries.size() != 1)
        return false;
    vlAPP_LaunchUpdate(vl::core::EngineString(target), vl::core::EngineString(entries.first().absoluteFilePath()), 0);
    // The caller launches nothing after this, and installationHandled remains set, so further
    // finds are ignored while the update is under way.
    return true;
}

// ---- Menu -----------------------------------------------------------------------

void BackupManagerController::slot_openAboutDialog()
{
    if (!aboutWidget)
        return;
    // Adds the active flag to the present state instead of replacing it, so a maximized window
    // stays maximized.
    aboutWidget->setWindowState(aboutWidget->windowState() | Qt::WindowActive);
    aboutWidget->raise();
    aboutWidget->show();
}

void BackupManagerController::slot_quitApplication() { VlApplication::quit(false); }

void BackupManagerController::slot_applicationQuit() { VlApplication::quit(false); }

void BackupManagerController::slot_openProfile() { }

void BackupManagerController::slot_localize() { }

} // namespace vl::controller
