#pragma once

#include <QObject>
#include <QSharedPointer>

namespace vl::model {
class ProfileModel;
}

namespace vl::core {

// Checks the sync profile form and reports numeric result codes:
// 0 both valid, 1 password valid, 2 name valid, 3 bad name, 4 forbidden
// character in the password, 5 too short, 6 too long, 7 confirmation differs.
class ProfileValidator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ProfileValidator)

public:
    explicit ProfileValidator(QSharedPointer<vl::model::ProfileModel> profile);

    bool nameValidate();
    bool passwordValidate();
    int getErrorCode() const { return m_errorCode; }

public slots:
    void slot_validateProfile();

signals:
    void signal_profileValidated(int code);

private:
    QSharedPointer<vl::model::ProfileModel> m_profile;
    int m_errorCode = 0;
};

} // namespace vl::core
