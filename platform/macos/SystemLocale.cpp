/*
 * Takes the locale name from the environment unless a handler is set, in which case its answer is
 * returned as it is.
 */
#include "platform/macos/SystemLocale.h"

#include "platform/macos/ServiceHandler.h"

#include <cstdlib>

namespace vlmac {

namespace {
ServiceHandler<std::string()> localeHandler;
} // namespace

std::string systemLocaleName()
{
    if (auto replacement = localeHandler.get())
        return replacement();
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        // Ends the search instead of trying the next variable: LC_ALL=C.UTF-8 gives en_US even
        // when LANG is fr_FR.UTF-8.
        if (name.empty() || name == "C" || name == "POSIX")
            break;
        return name;
    }
    return "en_US";
}

void setSystemLocaleHandler(SystemLocaleHandler handler) { localeHandler.set(std::move(handler)); }

} // namespace vlmac
