#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vl::model {

class ProfileModel;

// The profile the user works with and the password typed for it.
class LoginProfileModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginProfileModel)

public:
    LoginProfileModel() = default;

    void setTypedPassword(const QString& password) { m_typedPassword = password; }
    QString getTypedPassword() const { return m_typedPassword; }
    void setProfile(QSharedPointer<ProfileModel> profile) { m_profile = std::move(profile); }
    // Null until a profile has been set.
    QSharedPointer<ProfileModel> getProfile() const { return m_profile; }

private:
    QString m_typedPassword;
    QSharedPointer<ProfileModel> m_profile;
};

} // namespace vl::model
