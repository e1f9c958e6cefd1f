#pragma once

#include "model/ProfileModel.h"

#include <QSharedPointer>

namespace vl::model {

class BackupOptionsModel;

// A backup line profile: the options it owns, the raw statistics, the
// encryption control values and the online-storage account.
class BackupProfileModel : public ProfileModel
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupProfileModel)

public:
    BackupProfileModel();
    ~BackupProfileModel() override;

    void setVersionNumber(const QString& version) override;
    QString getVersionNumber() const override;
    void setProfileLanguageBackup(const QString& language) override;
    QString getProfileLanguageBackup() const override;
    void setLastBackupDate(const QString& date) override;
    void setNumberOfFile(const QString& count) override;
    void setSize(const QString& bytes) override;
    void addCampaignMarketingExclusion(const QString& campaign) override;

    QSharedPointer<BackupOptionsModel> getOptionModel() const { return m_options; }

    QString getOnlineLogin() const { return m_onlineLogin; }
    void setOnlineLogin(const QString& login) { m_onlineLogin = login; }
    QString getOnlinePwd() const { return m_onlinePassword; }
    void setOnlinePwd(const QString& password) { m_onlinePassword = password; }
    const QString& getControl() const { return m_control; }
    void setControl(const QString& control) { m_control = control; }
    const QString& getControlTest() const { return m_controlTest; }
    void setControlTest(const QString& control) { m_controlTest = control; }
    const QString& getProviderID() const { return m_providerId; }
    void setProviderID(const QString& id) { m_providerId = id; }
    const QString& getUsedOnlineSpace() const { return m_usedOnlineSpace; }
    void setUsedOnlineSpace(const QString& space) { m_usedOnlineSpace = space; }
    const QString& getTotalOnlineSpace() const { return m_totalOnlineSpace; }
    // Always announces, changed or not: the space views redraw on it.
    void setTotalOnlineSpace(const QString& space);
    bool isAutoOnlineBackup() const;
    void setAutoOnlineBackup(bool automatic) { m_autoOnlineBackup = automatic; }
    bool isOnlineLogged() const;
    bool asTargetsIncluded() const;

    // The profile XML the engine stores. It carries the online password,
    // which the engine reads there: never log or show this text.
    QString toString();

    // Reads the online account and online file rule of an engine event.
    void setOnlineInfo(const QString& eventXml);

signals:
    void signal_updateOnlineSpace();

private:
    QSharedPointer<BackupOptionsModel> m_options;
    QString m_rawLastBackupDate;
    QString m_onlineLogin;
    QString m_onlinePassword;
    QString m_rawSize;
    QString m_control;
    QString m_controlTest;
    QString m_providerId;
    QString m_usedOnlineSpace;
    QString m_totalOnlineSpace;
    bool m_autoOnlineBackup = false;
};

} // namespace vl::model
