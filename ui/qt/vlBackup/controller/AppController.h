#pragma once

#include "controller/AbstractAppController.h"
#include "core/IBranding.h"
#include "core/CommandLineParser.h"

#include <QImage>
#include <QSharedPointer>

#include <future>

class QWidget;

namespace vl::controller {

class ILoginWindow;
class ISysTray;
class IWindowFactory;

// The application controller of the full application, both product lines:
// from the application engine's start to the first window, the window
// sequence (setup wizard, login, main window), the hand-over to the sync
// executable, the update offers and the two quits.
class AppController : public AbstractAppController
{
    Q_OBJECT
    Q_DISABLE_COPY(AppController)

public:
    AppController();
    ~AppController() override;

    // Setup wizard when the install path holds no configuration, else the engine start.
    virtual void start();
    virtual void openLogin(bool chooseProfile);
    virtual void openMainScreen();
    virtual void openSetup();

    void setLocalLanguage();
    // Launches the kept update for the application in the install path.
    void executeUpdate();
    // Starts the sibling sync executable with the encrypted hand-over command line.
    void syncMFC();

    // How long "--changepassword" waits for the engine's outcome before it
    // reports a failure and quits.
    void setPasswordChangeTimeout(int milliseconds) { passwordChangeTimeout = milliseconds; }

    // The plain argument text of the hand-over, before encryption.
    [[nodiscard]] static QString handOverArguments(const QString& profileName, const QString& password,
        const QString& installPath, bool setupDone, bool useOnlineAccount, bool u3);
    // Longest argument text (UTF-8 bytes) the sync executable takes.
    static constexpr int kMaxHandOverBytes = 496;

signals:
    void signal_languageChanged();

public slots:
    void slot_rescanDevice();
    void slot_setupDone();
    void slot_loginDone();
    void slot_changeProfile();
    void slot_newProfile();
    // The login window kept hidden by an automatic login comes up after all.
    void slot_showLoginWindow();

protected slots:
    void slot_engineAppStarted() override;
    void slot_engineStarted() override;
    void slot_devicePlugged(bool isUnplugged);
    void slot_quitApplication();
    void slot_proposeUpdateDownloadDialog();
    void slot_ProposeDirectInstall();
    void slot_noUpdateAvailable();
    void slot_updateConnectionFailed();

protected:
    vl::parser::LoginPolicy& loginPolicy;
    QSharedPointer<vl::branding::IBranding> branding;
    bool installed = false;
    bool engineStarted = false;
    bool setupDone = false;
    QSharedPointer<ISysTray> sysTray;
    QSharedPointer<QWidget> splashScreen;
    QSharedPointer<QWidget> setupWindow;
    QSharedPointer<ILoginWindow> loginWindow;
    QSharedPointer<QWidget> mainWindow;

private:
    // "--stop" and "--quickstop": end the running copy, then quit.
    void stopRunningCopy();
    // "--changepassword": asks the engine, then quits once the outcome is known.
    // "--reset": deletes the command line's profile, then quits once the engine says it is done.
    void resetProfile();
    void changePassword();
    void finishPasswordChange(const QString& outcome);
    // A program beside this one in the data folder: "MFC" before ".exe", native
    // separators, the data folder's level unless U3.
    [[nodiscard]] QString siblingProgram(QString path) const;
    void showCriticalMessage(const QString& key);
    void showUpdateNotice(const QString& key);
    void showWindow(QWidget* window);
    void wireMainWindowToTray(QWidget* window);
    // The tray icon, wired to the language and to the window now open.
    void makeSysTray(bool shown);
    // The tray icon once `window` has been painted (at once when it is not shown).
    void makeSysTrayAfterPaint(QWidget* window);
    // The tray agent's state, held at the engine's start, is read once the
    // first window has been painted.
    void readAgentStateAfterPaint(QWidget* window);
    void closeSplashScreen();
    // Closes a window that is being replaced; its close does not quit.
    void closeWithoutQuitting(QWidget* window);
    void releaseLoginWindow();

    QSharedPointer<IWindowFactory> windows;
    int passwordChangeTimeout = 60000;
    bool waitingForPasswordChange = false;
    // The tray icon is still to be made, after the first window's paint.
    bool trayPending = false;
    bool agentStateWaits = false;
    // The splash picture, decoded on a thread of its own from the controller's
    // making: decoding it on the window's thread came first on the way to the
    // first window. Waited for at the latest by the destructor.
    std::future<QImage> splashPicture;
};

} // namespace vl::controller
