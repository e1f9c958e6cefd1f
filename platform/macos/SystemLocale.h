#pragma once

#include <functional>
#include <string>

namespace vlmac {

// CFLocaleCopyCurrent's identifier: the user's locale as language_TERRITORY
// ("fr_FR"). On Linux from LC_ALL, LC_MESSAGES or LANG (the first set), without
// encoding or modifier; "en_US" when none names a language ("C", "POSIX").
std::string systemLocaleName();

// Tests replace the service through this handler; an empty one restores the platform.
using SystemLocaleHandler = std::function<std::string()>;
void setSystemLocaleHandler(SystemLocaleHandler handler);

} // namespace vlmac
