#include "core/OnlineAccountValidator.h"

#include <QRegularExpression>

namespace vl::core {

bool OnlineAccountValidator::isWellFormedEmail(const QString& email)
{
    // The local part is written without nested repetition, so a long text
    // that does not match fails in linear time instead of backtracking.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[a-z0-9][a-z0-9._-]*@(?:[a-z0-9](?:[a-z0-9-]{0,60}[a-z0-9])?\\.)+[a-z]{2,6}\\z"));
    return pattern.match(email.toLower()).hasMatch();
}

bool OnlineAccountValidator::hasEdgeSpaces(const QString& password)
{
    return !password.isEmpty() && (password.front().isSpace() || password.back().isSpace());
}

bool OnlineAccountValidator::isUsableNewPassword(const QString& password)
{
    return !password.isEmpty() && !hasEdgeSpaces(password);
}

} // namespace vl::core
