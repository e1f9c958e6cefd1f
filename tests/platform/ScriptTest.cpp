// The scripting core shared by the stand-in engines.

#include "Script.h"

#include <gtest/gtest.h>

namespace {

using vl::scripting::Script;

TEST(ScriptCore, SplitEvents_CutsEachEventElement)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> events;
    };
    const Case cases[] = {
        { "empty", L"", {} },
        { "empty list", L"<events />", {} },
        { "self-closing", L"<event type=\"a\"/>", { L"<event type=\"a\"/>" } },
        { "in a list", L"<?xml version=\"1.0\"?><events><event type=\"a\">x</event><event type=\"b\"/></events>",
            { L"<event type=\"a\">x</event>", L"<event type=\"b\"/>" } },
        { "nested event", L"<event type=\"a\"><event type=\"b\"/><event type=\"c\">y</event></event>",
            { L"<event type=\"a\"><event type=\"b\"/><event type=\"c\">y</event></event>" } },
        { "greater-than in a value", L"<event type=\"a\" path=\"x>y\"/>", { L"<event type=\"a\" path=\"x>y\"/>" } },
        { "unterminated start tag", L"<event type=\"a\"", {} },
        { "unterminated element", L"<event type=\"a\">text", { L"<event type=\"a\">text" } },
        { "plain text", L"no events here", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::scripting::splitEvents(c.text), c.events);
    }
}

TEST(ScriptCore, MaskPasswords_HidesPasswordValuesOnly)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring masked;
    };
    const Case cases[] = {
        { "attribute", L"<online login=\"me\" password=\"s3cret\"/>", L"<online login=\"me\" password=\"***\"/>" },
        { "single quotes", L"<a Password='x'/>", L"<a Password=\"***\"/>" },
        { "prefixed name", L"<a onlinePwd=\"x\" pwdHint=\"y\"/>", L"<a onlinePwd=\"***\" pwdHint=\"***\"/>" },
        { "element", L"<conf><password>s3cret</password></conf>", L"<conf><password>***</password></conf>" },
        { "nothing secret", L"<a login=\"me\"/>", L"<a login=\"me\"/>" },
        { "plain text", L"password=visible", L"password=visible" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::scripting::maskPasswords(c.text), c.masked);
    }
}

TEST(ScriptCore, Utf8RoundTripAndInvalidBytes)
{
    const std::wstring text = L"a\u00e9\u65e5\U0001F600";
    EXPECT_EQ(vl::scripting::wideFromUtf8(vl::scripting::utf8FromWide(text)), text);
    EXPECT_EQ(vl::scripting::wideFromUtf8("a\xff" "b\xe6"), L"a\uFFFDb\uFFFD");
    EXPECT_EQ(vl::scripting::wide(nullptr), L"");
}

TEST(ScriptCore, TakeEvents_AllWhenNoLimit)
{
    Script script;
    script.queueEvents(L"<event type=\"a\"/><event type=\"b\"/><event type=\"c\"/>");
    EXPECT_EQ(script.takeEvents(2).size(), 2u);
    EXPECT_EQ(script.takeEvents(0), (std::vector<std::wstring> { L"<event type=\"c\"/>" }));
    EXPECT_EQ(vl::scripting::eventsDocument({}), L"<events />");
}

} // namespace
