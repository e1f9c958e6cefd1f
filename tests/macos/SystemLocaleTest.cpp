/*
 * Checks the locale name taken from LC_ALL, LC_MESSAGES and LANG, in that order, and the handler
 * that can replace this reading.
 */
#include "platform/macos/SystemLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SystemLocale, ReadsTheFirstSetVariableWithoutEncoding)
{
    struct Case {
        const char* name;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // An empty LC_ALL counts as unset, so it_IT comes from LC_MESSAGES. POSIX does count as set:
    // it gives en_US without falling through to de_DE in LANG.
    const Case cases[] = {
        { "LANG with encoding", nullptr, nullptr, "fr_FR.UTF-8", "fr_FR" },
        { "modifier", nullptr, nullptr, "de_DE@euro", "de_DE" },
        { "LC_ALL wins", "nb_NO.UTF-8", "fr_FR", "de_DE", "nb_NO" },
        { "LC_MESSAGES before LANG", "", "it_IT", "de_DE", "it_IT" },
        { "C locale", nullptr, nullptr, "C.UTF-8", "en_US" },
        { "POSIX", "POSIX", nullptr, "de_DE", "en_US" },
        { "nothing set", nullptr, nullptr, nullptr, "en_US" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = [](const char* variable, const char* value) {
            if (value)
                ::setenv(variable, value, 1);
            else
                ::unsetenv(variable);
        };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(vlmac::systemLocaleName(), c.expected);
    }
}

TEST(SystemLocale, HandlerReplacesThePlatform)
{
    vlmac::setSystemLocaleHandler([] { return std::string("sv_SE"); });
    EXPECT_EQ(vlmac::systemLocaleName(), "sv_SE");
    // The handler outlives the test body, so an empty one takes it out for tests that run later.
    vlmac::setSystemLocaleHandler({});
}

} // namespace
