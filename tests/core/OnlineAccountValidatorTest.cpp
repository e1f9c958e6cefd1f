/*
 * Pins down two yes/no rules of the account validator: which texts count as a well-formed e-mail
 * address and which as a usable new password. The short cases sit in tables whose rows pair an
 * input with its expected verdict, and a loop hands them one by one to static calls. Another test
 * feeds texts of 18000 characters and more. No row builds on another, so new ones can go anywhere
 * in a table.
 */
#include "core/OnlineAccountValidator.h"

#include <gtest/gtest.h>

namespace {

using vl::core::OnlineAccountValidator;

TEST(OnlineAccountValidator, EmailTable)
{
    // These sit on both sides of the label limit: 62 characters pass and 63 fail, although DNS
    // itself allows 63.
    const QString label63(63, QLatin1Char('a'));
    const QString label62(62, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString email;
        bool valid;
    };
    // Endings of 2 to 6 letters pass, so "de" and "museum" are in while "c" and "abcdefg" are out.
    // Spaces and line breaks around an address are refused, not trimmed away, so a caller who
    // wants to accept them has to trim first.
    const Case cases[] = {
        { "plain", QStringLiteral("anna.berg@example.com"), true },
        { "capitals", QStringLiteral("Anna.Berg@Example.COM"), true },
        { "underscore and hyphen inside", QStringLiteral("a_b-c@mail-box.example.org"), true },
        { "subdomains", QStringLiteral("a@b.c.example.co"), true },
        { "2-letter ending", QStringLiteral("a@example.de"), true },
        { "6-letter ending", QStringLiteral("a@example.museum"), true },
        { "62-character label", QStringLiteral("a@") + label62 + QStringLiteral(".com"), true },
        { "empty", QString(), false },
        { "no dot in the domain", QStringLiteral("anna@example"), false },
        { "1-letter ending", QStringLiteral("anna@example.c"), false },
        { "7-letter ending", QStringLiteral("anna@example.abcdefg"), false },
        { "plus sign", QStringLiteral("anna+news@example.com"), false },
        { "leading dot", QStringLiteral(".anna@example.com"), false },
        { "leading hyphen", QStringLiteral("-anna@example.com"), false },
        { "63-character label", QStringLiteral("a@") + label63 + QStringLiteral(".com"), false },
        { "label ending in a hyphen", QStringLiteral("a@example-.com"), false },
        { "leading space", QStringLiteral(" anna@example.com"), false },
        { "trailing space", QStringLiteral("anna@example.com "), false },
        { "space inside", QStringLiteral("an na@example.com"), false },
        { "two at signs", QStringLiteral("a@b@example.com"), false },
        { "digits in the ending", QStringLiteral("a@example.c0m"), false },
        { "line break after", QStringLiteral("anna@example.com\n"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnlineAccountValidator::isWellFormedEmail(c.email), c.valid);
    }
}

// Long texts that fail late are refused (their speed is measured in
// bench/OnlineEmailBench.cpp).
TEST(OnlineAccountValidator, LongNearMissesAreRefused)
{
    const QString run(20000, QLatin1Char('a'));
    EXPECT_FALSE(OnlineAccountValidator::isWellFormedEmail(run + QStringLiteral("!")));
    EXPECT_FALSE(OnlineAccountValidator::isWellFormedEmail(run + QStringLiteral("!@example.com")));
    EXPECT_FALSE(OnlineAccountValidator::isWellFormedEmail(run + QStringLiteral("@example")));
    // 300 copies of 60 letters make one label of 18000 characters with no dot after the at sign.
    EXPECT_FALSE(OnlineAccountValidator::isWellFormedEmail(QStringLiteral("a@") + run.left(60).repeated(300)));
    // The same long run passes once its domain is complete, so length before the at sign is no
    // reason for a refusal.
    EXPECT_TRUE(OnlineAccountValidator::isWellFormedEmail(run + QStringLiteral("@example.com")));
}

TEST(OnlineAccountValidator, NewPasswordsWithoutSpacesAtTheEnds)
{
    struct Case {
        const char* name;
        QString password;
        bool usable;
    };
    // A blank at either end, a tab included, makes the password unusable, while one inside is kept
    // as part of it.
    const Case cases[] = {
        { "plain", QStringLiteral("secret"), true },
        { "space inside", QStringLiteral("my secret"), true },
        { "empty", QString(), false },
        { "leading space", QStringLiteral(" secret"), false },
        { "trailing space", QStringLiteral("secret "), false },
        { "trailing tab", QStringLiteral("secret\t"), false },
        { "only a space", QStringLiteral(" "), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnlineAccountValidator::isUsableNewPassword(c.password), c.usable);
    }
}

} // namespace
