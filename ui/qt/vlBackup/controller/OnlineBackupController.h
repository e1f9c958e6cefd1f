#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::core {
class BackupActionController;
}

namespace vl::model {
class BackupProfileModel;
class HostInfoModel;
} // namespace vl::model

namespace vl::controller {

// The online storage account of the logged-in backup profile: reads the
// engine's account and online-backup answers into the profile, writes the
// profile back, decides whether the online backup may start and logs the
// account out. The account's data live in the profile; this keeps three flags
// and the address of a sign-in the service refused.
class OnlineBackupController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineBackupController)

public:
    ~OnlineBackupController() override;

    // The process-wide controller, made on first use (GUI thread only).
    [[nodiscard]] static QSharedPointer<OnlineBackupController> getInstance();
    // Forgets the process-wide controller (at exit).
    static void release();

    // The profile belongs to this computer and is logged in; unless forced,
    // the internet is reachable and the automatic online backup is on too.
    [[nodiscard]] bool readyForOnlineBackup(bool forced);
    // Writes the profile to the engine, then tells the views the state.
    void changeOnlineState(bool online);
    // The messages for a refused account, then the code to the online form.
    void onlineErrorHandler(const QString& code);
    void logout();
    // The profile's side of a log-out: no password, no space figures.
    static void forgetLogin(vl::model::BackupProfileModel& profile);

    [[nodiscard]] QString getLoggedAccount() const;
    // The address whose kept sign-in the online service refused, until the
    // person signs in again or out; empty otherwise.
    [[nodiscard]] QString signInRefusedFor() const { return refusedLogin; }
    [[nodiscard]] bool isVisitPc() const;
    [[nodiscard]] bool getIsLogged() const { return isLogged; }
    [[nodiscard]] bool isOnAdvancedSettingWidget() const { return advancedSetting; }
    void setAdvancedSetting(bool shown) { advancedSetting = shown; }

signals:
    void signal_switchOnlineState(bool online);
    void signal_onlineLogout();
    void signal_onlineCreateLoginAccountResult(QString pMsg);
    // The service refused the profile's kept sign-in (signInRefusedFor).
    void signal_onlineSignInRefused();

private slots:
    void slot_internetConnected();
    void slot_processBackupOnlineCondition(bool forced);
    void slot_processOnlineAccount(const QString& pResult);
    void slot_processOnlineBackup(QString event);
    void slot_processOnlineBackupError(QString pResult);

private:
    OnlineBackupController();
    // The logged-in backup profile, fetched anew; null when none is logged in.
    [[nodiscard]] static QSharedPointer<vl::model::BackupProfileModel> profile();

    bool internetConnected = false;
    bool isLogged = false;
    bool advancedSetting = false;
    QString refusedLogin;
    QSharedPointer<vl::core::BackupActionController> actionController;
    QSharedPointer<vl::model::HostInfoModel> hostInfoModel;
};

} // namespace vl::controller
