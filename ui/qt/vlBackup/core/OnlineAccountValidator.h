#pragma once

#include <QString>

namespace vl::core {

// The rules of the online account form.
class OnlineAccountValidator
{
public:
    // A login e-mail: letters, digits, ".", "_" and "-" before the "@" (not
    // first), dot-separated domain labels of at most 62 letters, digits and
    // inner hyphens, a last label of 2 to 6 letters. Capitals are accepted,
    // surrounding spaces are not.
    [[nodiscard]] static bool isWellFormedEmail(const QString& email);
    // A password to create an account with: not empty, and no space at either
    // end, which a later login could not reproduce.
    [[nodiscard]] static bool isUsableNewPassword(const QString& password);
    [[nodiscard]] static bool hasEdgeSpaces(const QString& password);
};

} // namespace vl::core
