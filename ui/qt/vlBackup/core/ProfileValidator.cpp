/*
 * Checks a profile's name and password against character, length and confirmation rules, and
 * signals the outcome as codes. The slot reads the model afresh through the two check methods,
 * which leave the reason for a failure in m_errorCode.
 */
#include "core/ProfileValidator.h"

#include "model/ProfileModel.h"

#include <QRegularExpression>

namespace vl::core {

ProfileValidator::ProfileValidator(QSharedPointer<vl::model::ProfileModel> profile)
    : m_profile(std::move(profile))
{ }

bool ProfileValidator::nameValidate()
{
    static const QRegularExpression allowed(QStringLiteral("^[^\\\\/:*?\"<>.|]*$"));
    const QString name = m_profile->getProfileName();
    // The pattern also matches an empty text, hence the separate test.
    if (name.isEmpty() || !allowed.match(name).hasMatch()) {
        m_errorCode = 3;
        return false;
    }
    return true;
}

bool ProfileValidator::passwordValidate()
{
    // A backslash is allowed in a sync password.
    static const QRegularExpression allowed(QStringLiteral("^[^/@:?\"<>.]*$"));
    // The first broken rule decides the code: an empty password passes the pattern and gives 5.
    // Lengths 4 to 16 are accepted.
    const QString password = m_profile->getProfilePassword1();
    if (!allowed.match(password).hasMatch())
        m_errorCode = 4;
    else if (password.size() < 4)
        m_errorCode = 5;
    else if (password.size() > 16)
        m_errorCode = 6;
    else if (password != m_profile->getProfilePassword2())
        m_errorCode = 7;
    else
        return true;
    return false;
}

void ProfileValidator::slot_validateProfile()
{
    emit signal_profileValidated(nameValidate() ? 2 : 3);
    // The password check runs before m_errorCode is read, so a 3 left by the name is already
    // overwritten. A bad name with a good password emits 3, then 1, and no 0.
    emit signal_profileValidated(passwordValidate() ? 1 : m_errorCode);
    if (nameValidate() && passwordValidate())
        emit signal_profileValidated(0);
}

} // namespace vl::core
