// The window sequence (setup wizard, login, main window) and the sync line's
// hand-over to its sibling executable.

#include "controller/AppController.h"

#include "controller/ILoginWindow.h"
#include "controller/ISysTray.h"
#include "controller/IWindowFactory.h"
#include "core/CryptoModule.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/BackupManagerInstallationModel.h"
#include "model/EventLoggerModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"

#include <QDir>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

namespace vl::controller {

// "vl.windows.info=true" in QT_LOGGING_RULES reports each window as it is shown.
Q_LOGGING_CATEGORY(lcWindows, "vl.windows", QtWarningMsg)

using vl::core::InstallPathSingleton;
using vl::core::VlApplication;

namespace {

// A notice of the program's own: an engine that does not know the key
// answers it empty, and the English text stands in.
const char kHandOverFailedKey[] = "SYNC_PROGRAM_START_FAILED";
const char kHandOverFailedText[]
    = "The synchronisation program could not be started. It may be missing from the drive.";

// Calls `then` once, after the watched window's first paint (its first
// exposure, which paints it before the next turn of the event loop), or when
// the window goes without one.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* window, QObject* owner, std::function<void()> then)
        : QObject(owner)
        , m_then(std::move(then))
    {
        // The native window: a window covered by its content gets no paint
        // event of its own, but every shown window is exposed.
        m_watched = window->windowHandle();
        if (!m_watched)
            m_watched = window;
        m_watched->installEventFilter(this);
        // Not inside the window's destruction: the tray takes the window open then.
        connect(window, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &FirstPaint::done); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* native = qobject_cast<QWindow*>(watched);
        const bool painted = event->type() == QEvent::Paint
            || (event->type() == QEvent::Expose && native && native->isExposed());
        if (watched == m_watched && painted) {
            // After the paint has reached the screen, not inside it.
            QTimer::singleShot(0, this, &FirstPaint::done);
            m_watched->removeEventFilter(this);
        }
        return false;
    }

private:
    void done()
    {
        if (!m_then)
            return;
        const auto then = std::exchange(m_then, {});
        deleteLater();
        then();
    }

    QPointer<QObject> m_watched;
    std::function<void()> m_then;
};

} // namespace

// Windows come from the views, which this library does not link: their
// notices are wired by their Qt signal and slot names.

void AppController::openSetup()
{
    // The wizard starts the engine itself; that start must not open the login window.
    disconnect(actionController.data(), &vl::core::IActionController::signal_engineStarted, this,
        &AppController::slot_engineStarted);
    setupWindow = windows->createSetupDialog(installed, engineStarted, nullptr);
    QWidget* window = setupWindow.data();
    connect(window, SIGNAL(signal_windowClosed()), this, SLOT(slot_quitApplication()), Qt::QueuedConnection);
    connect(window, SIGNAL(signal_setupDone()), this, SLOT(slot_setupDone()));
    connect(window, SIGNAL(signal_languageChanged()), this, SIGNAL(signal_languageChanged()));
    if (sysTray)
        connect(window, SIGNAL(signal_hideSystemTray()), sysTray->object(), SLOT(slot_hideToSysTray()));
    closeSplashScreen();
    showWindow(window);
    if (sysTray)
        sysTray->setActiveWinwdow(window);
}

void AppController::openLogin(bool chooseProfile)
{
    const QSharedPointer<ILoginWindow> login = windows->createLoginWindow(nullptr);
    loginWindow = login;
    QWidget* window = login->widget();
    connect(window, SIGNAL(signal_windowClosed()), this, SLOT(slot_quitApplication()));
    connect(window, SIGNAL(signal_newProfile()), this, SLOT(slot_newProfile()));
    connect(window, SIGNAL(signal_loginDone()), this, SLOT(slot_loginDone()));
    connect(window, SIGNAL(signal_showLoginWindow()), this, SLOT(slot_showLoginWindow()));
    // Started only now: an automatic login that ends at once (sync line)
    // reports to the notices wired above.
    login->startLogin();
    if (loginWindow != login) {
        // The login is over and the window already released.
        closeSplashScreen();
        return;
    }
    if (chooseProfile)
        login->slot_openChooseProfile();
    closeSplashScreen();
    if (!login->isSilentMode()) {
        showWindow(window);
        if (sysTray)
            sysTray->setActiveWinwdow(window);
    } else if (trayPending) {
        // No window to wait for: the icon is how the person reaches this one.
        makeSysTrayAfterPaint(nullptr);
    }
}

void AppController::slot_showLoginWindow()
{
    if (!loginWindow)
        return;
    QWidget* window = loginWindow->widget();
    showWindow(window);
    if (sysTray)
        sysTray->setActiveWinwdow(window);
}

void AppController::openMainScreen()
{
    if (branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC) {
        syncMFC();
        VlApplication::quit(false);
        return;
    }
    mainWindow = windows->createMainWindow(setupDone);
    QWidget* window = mainWindow.data();
    if (!window)
        return;
    if (sysTray)
        sysTray->setActiveWinwdow(window);
    connect(window, SIGNAL(signal_windowClosed()), this, SLOT(slot_quitApplication()), Qt::QueuedConnection);
    connect(window, SIGNAL(signal_changeProfile()), this, SLOT(slot_changeProfile()));
    showWindow(window);
    VlApplication::commandLine.resetAutoLoginPolicy();
    if (sysTray)
        wireMainWindowToTray(window);
}

void AppController::wireMainWindowToTray(QWidget* window)
{
    connect(window, SIGNAL(signal_hideSystemTray()), sysTray->object(), SLOT(slot_hideToSysTray()));
    connect(sysTray->object(), SIGNAL(signal_showActiveWindow()), window, SLOT(slot_showActiveWindow()));
    connect(sysTray->object(), SIGNAL(signal_hideActiveWindow()), window, SLOT(slot_hideChildrenWindows()));
}

void AppController::makeSysTray(bool shown)
{
    trayPending = false;
    if (sysTray)
        return;
    sysTray = windows->createSysTray(branding->getSysTrayIcon());
    qCInfo(lcWindows, "tray icon made");
    sysTray->hide();
    connect(this, SIGNAL(signal_languageChanged()), sysTray->object(), SLOT(slot_localize()));
    if (shown)
        sysTray->show();
    // The window now open, wired as its opening would have wired it.
    if (setupWindow) {
        connect(setupWindow.data(), SIGNAL(signal_hideSystemTray()), sysTray->object(), SLOT(slot_hideToSysTray()));
        sysTray->setActiveWinwdow(setupWindow.data());
    }
    if (loginWindow && loginWindow->widget()->isVisible())
        sysTray->setActiveWinwdow(loginWindow->widget());
    if (mainWindow) {
        sysTray->setActiveWinwdow(mainWindow.data());
        wireMainWindowToTray(mainWindow.data());
    }
}

void AppController::makeSysTrayAfterPaint(QWidget* window)
{
    trayPending = false;
    const auto make = [this] { makeSysTray(true); };
    if (!window || window->isHidden()) {
        QTimer::singleShot(0, this, make);
        return;
    }
    new FirstPaint(window, this, make);
}

void AppController::slot_setupDone()
{
    setupDone = true;
    openMainScreen();
    closeWithoutQuitting(setupWindow.data());
    setupWindow.reset();
}

void AppController::slot_loginDone()
{
    openMainScreen();
    releaseLoginWindow();
}

void AppController::slot_newProfile()
{
    openSetup();
    releaseLoginWindow();
}

void AppController::slot_changeProfile()
{
    vl::model::ModelLazyFactory::getLoginProfileModel()->setTypedPassword(QString());
    vl::model::ModelLazyFactory::getLocalEventLoggerModel()->clear();
    vl::model::ModelLazyFactory::getOnlineEventLoggerModel()->clear();
    openLogin(true);
    closeWithoutQuitting(mainWindow.data());
    mainWindow.reset();
}

void AppController::releaseLoginWindow()
{
    if (!loginWindow)
        return;
    closeWithoutQuitting(loginWindow->widget());
    loginWindow.reset();
}

void AppController::closeWithoutQuitting(QWidget* window)
{
    if (!window)
        return;
    // Only a window the user closes ends the program.
    disconnect(window, SIGNAL(signal_windowClosed()), this, SLOT(slot_quitApplication()));
    window->close();
}

void AppController::closeSplashScreen()
{
    if (splashScreen)
        splashScreen->close();
}

void AppController::showWindow(QWidget* window)
{
    window->show();
    qCInfo(lcWindows, "window shown: %s", window->metaObject()->className());
    if (window == splashScreen.data())
        return;
    if (trayPending)
        makeSysTrayAfterPaint(window);
    readAgentStateAfterPaint(window);
}

void AppController::readAgentStateAfterPaint(QWidget* window)
{
    const QPointer<vl::model::BackupManagerInstallationModel> manager
        = qobject_cast<vl::model::BackupManagerInstallationModel*>(
            vl::model::ModelLazyFactory::getProfileManager().data());
    if (!manager || agentStateWaits)
        return;
    agentStateWaits = true;
    // After whatever else waited for the paint, the tray icon included.
    new FirstPaint(window, this, [manager] {
        if (manager)
            QTimer::singleShot(0, manager, &vl::model::BackupManagerInstallationModel::releaseStateRead);
    });
}

QString AppController::handOverArguments(const QString& profileName, const QString& password,
    const QString& installPath, bool setupDone, bool useOnlineAccount, bool u3)
{
    const QChar quote(QLatin1Char('"'));
    QString text = QStringLiteral(" --start");
    text += QStringLiteral(" --profile=") + quote + profileName + quote;
    text += QStringLiteral(" --pwd=") + quote + password + quote;
    text += QStringLiteral(" --datapath=") + quote + installPath + quote;
    if (setupDone)
        text += QStringLiteral(" --skipFirstLogPanel");
    text += QStringLiteral(" --skipSplashscreen");
    if (useOnlineAccount)
        text += QStringLiteral(" --useOnlineAccount");
    if (u3)
        text += QStringLiteral(" --u3");
    return text;
}

void AppController::syncMFC()
{
    QString program = InstallPathSingleton::getInstallPath();
    if (!program.endsWith(QDir::separator()))
        program += QDir::separator();
    program = siblingProgram(program + branding->getApplicationName());

    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    if (!profile)
        return;
    const QString arguments = handOverArguments(profile->getProfileName(), profile->getProfilePassword1(),
        InstallPathSingleton::getInstallPath(), setupDone, profile->getUseOnlineAccount(), branding->isU3());
    // The sync executable reads at most this much; a longer text would be cut
    // into an unusable command.
    if (arguments.toUtf8().size() > kMaxHandOverBytes) {
        showCriticalMessage(QStringLiteral("QT_SYNC_GENERIC_ERROR"));
        return;
    }
    const QString encrypted = vl::core::CryptoModule::encryptHandOver(arguments, vl::core::CryptoModule::handOverKey());
    // One argument, as the sibling reads it from its own argument vector.
    if (!vl::core::DetachedProcess::start(program, { QStringLiteral("--cryptedcmd=") + encrypted })) {
        // The program ends all the same: the person learns why nothing follows.
        const QString text = appActionController->translateOr(
            QLatin1String(kHandOverFailedKey), QLatin1String(kHandOverFailedText));
        windows->showCriticalMessage(
            branding->getApplicationName(), text + QStringLiteral("\n\n") + QDir::toNativeSeparators(program));
    }
}

} // namespace vl::controller
