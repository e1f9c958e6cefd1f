// The scripting core shared by the stand-in engines.

#include "Script.h"

#include <gtest/gtest.h>

namespace {

using vl::scripting::Script;

// Each expected entry is the element's text exactly as it stood in the input, tags included,
// without the XML declaration or the list around it. An event nested in another stays part of the
// outer one, so a holding b and c gives one entry, not three.
TEST(ScriptCore, SplitEvents_CutsEachEventElement)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> events;
    };
    // A ">" inside a quoted value must not end the start tag. Text that breaks off within a start
    // tag yields nothing, but once that tag is complete the rest of the text is kept as an event.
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
        // EXPECT_EQ carries on after a failure, so the trace is what tells which row failed.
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
    // A name counts when it contains the word in either letter case, so pwdHint is masked but hint
    // is not. Masked attributes come out in double quotes, and a masked element's closing tag
    // repeats the opening name: <userPwd>s</USERPWD> ends in </userPwd>. Values without a proper
    // end, and elements holding other elements, stay unchanged.
    const Case cases[] = {
        { "attribute", L"<online login=\"me\" password=\"s3cret\"/>", L"<online login=\"me\" password=\"***\"/>" },
        { "single quotes", L"<a Password='x'/>", L"<a Password=\"***\"/>" },
        { "prefixed name", L"<a onlinePwd=\"x\" pwdHint=\"y\"/>", L"<a onlinePwd=\"***\" pwdHint=\"***\"/>" },
        { "element", L"<conf><password>s3cret</password></conf>", L"<conf><password>***</password></conf>" },
        { "nothing secret", L"<a login=\"me\"/>", L"<a login=\"me\"/>" },
        { "plain text", L"password=visible", L"password=visible" },
        { "blanks around the sign", L"<a\n  PWD = \"x y\" b=\"1\"/>", L"<a\n  PWD = \"***\" b=\"1\"/>" },
        { "several secrets", L"<a password=\"1\"/><b pwd='2'/><c x:password=\"3\"/>",
            L"<a password=\"***\"/><b pwd=\"***\"/><c x:password=\"***\"/>" },
        { "quote of the other kind inside", L"<a password='say \"hi\"'/>", L"<a password=\"***\"/>" },
        { "element with attributes", L"<Password kind=\"x\">s3cret</Password >",
            L"<Password kind=\"x\">***</Password>" },
        { "element closed in another case", L"<userPwd>s</USERPWD>", L"<userPwd>***</userPwd>" },
        { "element and attribute", L"<pwd hint=\"h\" oldPwd=\"o\">n</pwd>",
            L"<pwd hint=\"h\" oldPwd=\"***\">***</pwd>" },
        { "empty element", L"<password></password>", L"<password>***</password>" },
        { "non-ASCII name", L"<a mot\u00e9password=\"x\"/>", L"<a mot\u00e9password=\"***\"/>" },
        { "self-closing element", L"<password/>", L"<password/>" },
        { "element holding elements", L"<password><v>x</v></password>", L"<password><v>x</v></password>" },
        { "other closing tag", L"<password>x</other>", L"<password>x</other>" },
        { "unterminated value", L"<a password=\"x", L"<a password=\"x" },
        { "word without a value", L"<uri>/home/passwords/file</uri>", L"<uri>/home/passwords/file</uri>" },
        { "name at the very end", L"<a pwd", L"<a pwd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::scripting::maskPasswords(c.text), c.masked);
    }
}

TEST(ScriptCore, Utf8RoundTripAndInvalidBytes)
{
    // The last character lies beyond U+FFFF, so it takes four bytes in UTF-8.
    const std::wstring text = L"a\u00e9\u65e5\U0001F600";
    EXPECT_EQ(vl::scripting::wideFromUtf8(vl::scripting::utf8FromWide(text)), text);
    // The literal is split because a hex escape would take the following "b" as another digit.
    // Byte ff never occurs in UTF-8 and e6 starts a three-byte sequence cut short here; each
    // becomes one U+FFFD.
    EXPECT_EQ(vl::scripting::wideFromUtf8("a\xff" "b\xe6"), L"a\uFFFDb\uFFFD");
    EXPECT_EQ(vl::scripting::wide(nullptr), L"");
}

TEST(ScriptCore, TakeEvents_AllWhenNoLimit)
{
    Script script;
    script.queueEvents(L"<event type=\"a\"/><event type=\"b\"/><event type=\"c\"/>");
    // This must come first: it removes a and b, so the call with 0, meaning no limit, finds only
    // c.
    EXPECT_EQ(script.takeEvents(2).size(), 2u);
    EXPECT_EQ(script.takeEvents(0), (std::vector<std::wstring> { L"<event type=\"c\"/>" }));
    EXPECT_EQ(vl::scripting::eventsDocument({}), L"<events />");
}

} // namespace
