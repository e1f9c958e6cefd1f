#pragma once

#include "controller/AbstractAppController.h"

#include <QIcon>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace vl::core {
class BackupActionController;
}

namespace vl::controller {

class IBackupManagerLoginDialog;
class ITrayAgentIcon;

// The resident tray agent: watches for drives, starts the backup engine on
// the copy of the backup application found on a drive, and launches that
// copy with the drive's default profile (asking for its password when it
// has one). Also its tray notices, its self-update from a found copy and
// its removal ("--uninstall").
class BackupManagerController : public AbstractAppController
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupManagerController)

public:
    // The tray notices.
    enum Notice : int {
        NOTICE_CLOSE_BEFORE_UNINSTALL = 0,
        NOTICE_UNINSTALLING = 1,
        NOTICE_SCANNING = 2,
        NOTICE_COPY_FOUND = 3,
        NOTICE_UNPLUGGED = 4,
        NOTICE_LAUNCHING = 5,
        NOTICE_LAUNCH_FAILED = 6, // the found copy could not be started
    };
    static constexpr int kQuitDelayMs = 5000;

    BackupManagerController();
    ~BackupManagerController() override;

    [[nodiscard]] static QSharedPointer<BackupManagerController> getInstance();

    void setLocalLanguage();
    void initializeDefautlProfile();
    void conditionalLaunch(bool hasDefaultProfile, QString name, bool encrypted, const QString& hint);
    void launchBackup(bool withProfile, const QString& profile, const QString& password);
    void openAskPasswordDialog(const QString& name, const QString& hint);
    void openAskPasswordDialogBadPwd(const QString& name);
    void showBalloon(int notice);

    // True when `other` is a later version than `current`, comparing the
    // dot-separated parts as numbers ("10.0.00000" is later than "3.1.16189").
    [[nodiscard]] static bool isNewerVersion(const QString& current, const QString& other);
    // The "version" attribute of profile/options/gui; "2.0.0" when missing.
    [[nodiscard]] static QString getVersionFromOption(const QString& profileXml);

    [[nodiscard]] bool isInstallationHandled() const { return installationHandled; }
    [[nodiscard]] const QString& getInstallationPath() const { return installationPath; }
    [[nodiscard]] bool isQuitTimerActive() const { return quitTimer.isActive(); }
    [[nodiscard]] int getQuitTimerInterval() const { return quitTimer.interval(); }
    [[nodiscard]] QWidget* getAboutWidget() const { return aboutWidget.data(); }

public slots:
    void slot_openProfile();
    void slot_engineAppStarted() override;
    void slot_engineStarted() override;
    void slot_installationFound(const QString& path);
    void slot_passwordEntered(const QString& login, const QString& password);
    void slot_passwordCancelled();
    void slot_processRequestResult(vl::core::lastRequestType_t type, vl::core::RequestResult result) override;
    void slot_applicationQuit();
    void slot_installDeviceUnplugged(const QString& text);
    void slot_buttonPushed();
    void slot_localize();

private slots:
    void slot_quitApplication();
    void slot_openAboutDialog();

private:
    void runRemovalMode();
    // Hands an update to the engine when the drive's default profile was
    // saved by a later version; true when it did.
    bool runSelfUpdate();
    void startEngineOnCopy();
    // Back to waiting for a drive, the engine released.
    void releaseInstallation();

    QSharedPointer<vl::core::BackupActionController> backupActionController;
    QSharedPointer<IBackupManagerLoginDialog> loginDialog;
    QString installationPath;
    QString enteredLogin;
    QString enteredPassword;
    bool hasDefaultProfile = false;
    QString defaultProfileName;
    QString defaultProfileHint;
    bool defaultProfileEncrypted = false;
    QTimer quitTimer;
    bool buttonPushed = false;
    bool installationHandled = false;
    QSharedPointer<QWidget> aboutWidget;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;
    QSharedPointer<ITrayAgentIcon> trayIcon;
    std::unique_ptr<QMenu> trayMenu;
    QIcon greenIcon;
    QIcon redIcon;
    QIcon blueIcon;
};

} // namespace vl::controller
