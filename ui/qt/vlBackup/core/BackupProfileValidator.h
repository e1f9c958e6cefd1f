#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::model {
class BackupProfileModel;
}

namespace vl::core {

// Checks the backup profile form (name, password, confirmation) and keeps
// the last translated error message.
class BackupProfileValidator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupProfileValidator)

public:
    explicit BackupProfileValidator(QSharedPointer<vl::model::BackupProfileModel> profile);

    // "" when valid, otherwise the error message.
    QString checkUserNameValidity();
    QString checkPasswordValidity();
    QString checkPasswordConfValidity();

    void createProfileValide();
    void changePasswordValide();

    bool profileNameValidate();
    bool passwordValidate();
    bool passwordTypeValidate(const QString& password);
    QString translateErrorMessage(const QString& key);

signals:
    void signal_ProfileWidgetValidation(bool valid);
    void signal_ChangePasswordValidation(bool valid, QString message);

private:
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QString m_errorMessage;
};

} // namespace vl::core
