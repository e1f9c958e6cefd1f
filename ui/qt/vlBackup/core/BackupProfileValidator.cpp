/*
 * Judges the name and passwords held in a shared profile model, which is read afresh on each
 * check, so edits made between two calls count. The check methods return a message for one field,
 * while the two "Valide" methods run the combined checks and report by signal. All of them share
 * one error message field, which a later failure overwrites, so a message has to be taken before
 * the next check.
 */
#include "core/BackupProfileValidator.h"

#include "engine/AppActionController.h"
#include "model/BackupProfileModel.h"

#include <QRegularExpression>

namespace vl::core {

namespace {

// Backslash, slash, colon, asterisk, question mark, double quote, less-than,
// greater-than, full stop and vertical bar.
const QRegularExpression& allowedName()
{
    // The expression is anchored at both ends, so one forbidden character anywhere, as in "a.b",
    // fails the name. It accepts an empty name, which profileNameValidate() rejects beforehand.
    static const QRegularExpression expression(QStringLiteral("^[^\\\\/:*?\"<>.|]*$"));
    return expression;
}

} // namespace

BackupProfileValidator::BackupProfileValidator(QSharedPointer<vl::model::BackupProfileModel> profile)
    : m_profile(std::move(profile))
{ }

QString BackupProfileValidator::checkUserNameValidity() { return profileNameValidate() ? QString() : m_errorMessage; }

QString BackupProfileValidator::checkPasswordValidity()
{
    // Looks at the mix of characters only; length and confirmation are left to passwordValidate().
    return passwordTypeValidate(m_profile->getProfilePassword1()) ? QString() : m_errorMessage;
}

QString BackupProfileValidator::checkPasswordConfValidity() { return passwordValidate() ? QString() : m_errorMessage; }

void BackupProfileValidator::createProfileValide()
{
    // The passwords are looked at only for an encrypted profile with a valid name, so a name error
    // is not overwritten by a password error.
    bool valid = profileNameValidate();
    if (valid && m_profile->isEncrypted())
        valid = passwordValidate();
    emit signal_ProfileWidgetValidation(valid);
}

void BackupProfileValidator::changePasswordValide()
{
    if (passwordValidate())
        emit signal_ChangePasswordValidation(true, QString());
    else
        emit signal_ChangePasswordValidation(false, m_errorMessage);
}

bool BackupProfileValidator::profileNameValidate()
{
    m_errorMessage.clear();
    const QString name = m_profile->getProfileName();
    // Must come first: a name of three spaces would pass both tests below.
    if (name.trimmed().isEmpty()) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_REQUIRED_FIELD_ERROR"));
        return false;
    }
    // The 3 is repeated in the message text, so change both together.
    if (name.size() < 3) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_NAME_LENGTH_ERROR"))
            + QStringLiteral(" 3 ") + translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CHARACTERS"));
        return false;
    }
    if (!allowedName().match(name).hasMatch()) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_NAME_INVALID_CHAR_ERROR"))
            + QStringLiteral(" : . ? * / \\ < > | \"");
        return false;
    }
    return true;
}

bool BackupProfileValidator::passwordTypeValidate(const QString& password)
{
    static const QRegularExpression classes[] = {
        QRegularExpression(QStringLiteral("[a-z]+")),
        QRegularExpression(QStringLiteral("[A-Z]+")),
        QRegularExpression(QStringLiteral("[0-9]+")),
        // Neither letter, digit, mark nor underscore: an accent written as a
        // combining mark belongs to its letter.
        QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}\\p{M}_]+")),
    };
    // Two of the four classes are enough: "abc123" finds two and passes, "abcdef" finds one and
    // fails. An accented letter or an underscore counts for no class.
    int found = 0;
    for (const QRegularExpression& expression : classes) {
        if (expression.match(password).hasMatch())
            ++found;
    }
    if (found < 2) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_PASSWORD_STRENGTH_ERROR"));
        return false;
    }
    return true;
}

bool BackupProfileValidator::passwordValidate()
{
    const QString password = m_profile->getProfilePassword1();
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Blanks at the ends do not count towards the six characters: "  abc12  " has five.
    if (trimmed.size() < 6) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_PASSWORD_LENGTH_ERROR"))
            + QStringLiteral(" 6 ") + translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_CHARACTERS"));
        return false;
    }
    if (!passwordTypeValidate(password))
        return false;
    // Compared untrimmed, so "abc123 " does not confirm "abc123".
    if (password != m_profile->getProfilePassword2()) {
        m_errorMessage = translateErrorMessage(QStringLiteral("QT_BACKUP_BCKP_PROFILE_PASSWORD_CONFIRM_ERROR"));
        return false;
    }
    return true;
}

QString BackupProfileValidator::translateErrorMessage(const QString& key)
{
    return AppActionController::getInstance()->translate(key);
}

} // namespace vl::core
