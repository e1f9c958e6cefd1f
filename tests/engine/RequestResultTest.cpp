/*
 * Checks how an answer given as text turns into a RequestResult with an error flag, a code, a
 * criticity and a message. A table drives fromXml through the answer forms, then fromXmlAPP gets
 * an event wrapper around the error, and fromValue gets the texts directly. An error can arrive in
 * two forms that fill the fields differently: an error element falls back to code 0 and criticity
 * FATAL, while a FAILED status leaves the criticity at SUCCESS. Callers therefore have to ask
 * isError() instead of judging by code or criticity.
 */
#include "engine/RequestResult.h"

#include <gtest/gtest.h>

using vl::core::RequestResult;

// The table below expects the same four values for an empty answer, so both ways to a plain
// success have to stay in step.
TEST(RequestResult, DefaultIsSuccess)
{
    const RequestResult result;
    EXPECT_FALSE(result.isError());
    EXPECT_EQ(result.getCode(), "0");
    EXPECT_EQ(result.getCriticity(), "SUCCESS");
    EXPECT_TRUE(result.getMessage().isEmpty());
}

// An error element counts as the root or directly inside as_xml. A status counts only as a child
// of the root, and then it decides alone, even over an error beside it. Of the broken texts, those
// that open an error element become errors, while the cut status answer stays a success.
TEST(RequestResult, FromXmlReadsEveryAnswerForm)
{
    struct Case {
        const char* name;
        const char* answer;
        bool error;
        const char* code;
        const char* criticity;
        const char* message;
    };
    // The status word is compared exactly, but after XML parsing: a character reference 69 stands
    // for E, so that row still reads FAILED, and a comment or CDATA section makes no difference.
    // Lower case or surrounding spaces do, and give no error.
    const Case cases[] = {
        { "empty", "", false, "0", "SUCCESS", "" },
        { "wrapped error with attributes",
            "<as_xml version=\"1\"><error code=\"12\" criticity=\"WARNING\">Disk full</error></as_xml>", true, "12",
            "WARNING", "Disk full" },
        { "error without attributes", "<error>Engine gone</error>", true, "0", "FATAL", "Engine gone" },
        { "malformed error", "<error code=\"3\">unclosed", true, "0", "FATAL", "Wrong formatted XML" },
        { "truncated error", "<error", true, "0", "FATAL", "Wrong formatted XML" },
        { "status failed",
            "<result><status>FAILED</status><errorCode>E42</errorCode><errorMessage>No room</errorMessage></result>",
            true, "E42", "SUCCESS", "No room" },
        { "status failed bare", "<result><status>FAILED</status></result>", true, "", "SUCCESS", "" },
        { "status failed lower case", "<result><status>failed</status></result>", false, "0", "SUCCESS", "" },
        { "status success", "<result><status>SUCCESS</status></result>", false, "0", "SUCCESS", "" },
        { "status as root", "<status>FAILED</status>", false, "0", "SUCCESS", "" },
        { "status malformed", "<result><status>FAILED</status>", false, "0", "SUCCESS", "" },
        { "status deeper than the root's children", "<events><event><status>FAILED</status></event></events>", false,
            "0", "SUCCESS", "" },
        { "status wins over error", "<result><status>OK</status><error code=\"1\">x</error></result>", false, "0",
            "SUCCESS", "" },
        { "data answer", "<profiles><name>Home</name></profiles>", false, "0", "SUCCESS", "" },
        { "error element below another root", "<answer><error code=\"9\">x</error></answer>", false, "0", "SUCCESS",
            "" },
        { "wrapped over lines", "<as_xml\n a=\"1\">\n<error code=\"7\">x</error>\n</as_xml>", true, "7", "FATAL", "x" },
        { "empty as_xml", "<as_xml/>", false, "0", "SUCCESS", "" },
        { "plain text", "SUCCESS", false, "0", "SUCCESS", "" },
        { "status spelled by a reference", "<result><status>FAIL&#69;D</status><errorCode>1</errorCode></result>", true,
            "1", "SUCCESS", "" },
        { "status split by a comment", "<result><status>FAIL<!-- x -->ED</status></result>", true, "", "SUCCESS", "" },
        { "status in a section", "<result><status><![CDATA[FAILED]]></status></result>", true, "", "SUCCESS", "" },
        { "status with spaces", "<result><status> FAILED </status></result>", false, "0", "SUCCESS", "" },
        { "status text spread below it",
            "<result><status><a>FAI</a>LED</status><errorMessage> <b>x</b> y"
            "</errorMessage></result>",
            true, "", "SUCCESS", "x y" },
        { "second status ignored", "<result><status>OK</status><status>FAILED</status></result>", false, "0", "SUCCESS",
            "" },
        { "poll answer with failed items",
            "<events><event type=\"sync_item\"><status>FAILED</status></event>"
            "<event type=\"sync_item\"><uri>a&amp;b</uri><status>BACKEDUP</status></event></events>",
            false, "0", "SUCCESS", "" },
    };
    for (const Case& c : cases) {
        // Names the row in each failure message; EXPECT checks let the remaining rows run.
        SCOPED_TRACE(c.name);
        const RequestResult result = RequestResult::fromXml(QString::fromUtf8(c.answer));
        EXPECT_EQ(result.isError(), c.error);
        EXPECT_EQ(result.getCode(), QString::fromUtf8(c.code));
        EXPECT_EQ(result.getCriticity(), QString::fromUtf8(c.criticity));
        EXPECT_EQ(result.getMessage(), QString::fromUtf8(c.message));
    }
}

// With the declaration and the outer event element gone, a bare error element is left, which gives
// code 5 and message "bad".
TEST(RequestResult, FromXmlAppStripsTheEventWrapper)
{
    const RequestResult result = RequestResult::fromXmlAPP(
        "<?xml version=\"1.0\"?><event type=\"x\"><error code=\"5\" criticity=\"FATAL\">bad</error></event>");
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getCode(), "5");
    EXPECT_EQ(result.getMessage(), "bad");

    // "</events>" is not an end tag of "event": what is left is not XML.
    const RequestResult list
        = RequestResult::fromXmlAPP("<events><event type=\"x\"><error>bad</error></event></events>");
    EXPECT_EQ(list.getMessage(), "Wrong formatted XML");
}

// The message stays the key it was given; no translation takes place here.
TEST(RequestResult, FromValueKeepsItsTexts)
{
    const RequestResult result = RequestResult::fromValue("38", "FATAL", "QT_BCK_ERROR_LOADING_DLL");
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getCode(), "38");
    EXPECT_EQ(result.getCriticity(), "FATAL");
    EXPECT_EQ(result.getMessage(), "QT_BCK_ERROR_LOADING_DLL");

    const RequestResult copy = result;
    EXPECT_EQ(copy.getMessage(), result.getMessage());
    EXPECT_TRUE(copy.isError());
}
