// vlSync_scripted: the scripted twin of libvlSync.

#include "vlSync.h"
#include "vlSyncControl.h"

#include <gtest/gtest.h>

namespace {

class SyncScripted : public ::testing::Test
{
protected:
    void SetUp() override { vlSyncControl_Reset(); }
    void TearDown() override { vlSyncControl_Reset(); }
};

TEST_F(SyncScripted, WithoutScript_AnswersLikeTheShippedLibrary)
{
    EXPECT_STREQ(vlSync_Setup(-1), L"");
    EXPECT_STREQ(vlSync_GetProfileList(-1), L"");
    EXPECT_STREQ(vlSync_GetChildren(L"a", L"b", 0, L"", -1),
        L"<children><child><id>id</id><idParent>idparent</idParent><type>01</type></child></children>");
    EXPECT_STREQ(vlSync_ReadItems(L"", -1), L"<items><item></item></items>");
    EXPECT_STREQ(vlSync_GetEvents(10), L"");
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 0);
    EXPECT_EQ(vlSync_WaitForLastCallToFinish(100), 1);
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 1);
    EXPECT_STREQ(vlSync_CloseProfile(), L"");
    EXPECT_STREQ(vlSync_File_StartRestore(nullptr), L"");
}

TEST_F(SyncScripted, QueuedAnswers_AreConsumedInOrderThenFallBack)
{
    vlSyncControl_QueueAnswer("vlSync_GetRootID", L"root-1");
    vlSyncControl_QueueAnswer("vlSync_GetRootID", L"root-2");
    vlSyncControl_QueueAnswer("vlSync_Mailer_OptionIsItemPressent", L"0");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"root-1");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"root-2");
    EXPECT_STREQ(vlSync_GetRootID(L"", 0, -1), L"");
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 0);
    EXPECT_EQ(vlSync_Mailer_OptionIsItemPressent(1, -1), 1);
}

TEST_F(SyncScripted, ApiResults_BelongToTheCallTheyWereQueuedFor)
{
    vlSyncControl_QueueApiResult("vlSync_GetProfileList", L"<as_xml><profile><name>A</name></profile></as_xml>", 0, 42);
    vlSync_GetProfileList(-1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"<as_xml><profile><name>A</name></profile></as_xml>");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 0);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 42);
    // Reading the results and waiting leave them; the next call brings the defaults back.
    EXPECT_EQ(vlSync_WaitForLastCallToFinish(10), 1);
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 42);
    vlSync_GetProfileList(-1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"");
    EXPECT_EQ(vlSync_GetLastAPIResult_BOOL(), 1);

    vlSyncControl_SetApiResultDefaults(L"<as_xml><status>FAILED</status></as_xml>", 0, 7);
    vlSync_IsConfigFound(L"/media/k", -1);
    EXPECT_STREQ(vlSync_GetLastAPIResult_XML(), L"<as_xml><status>FAILED</status></as_xml>");
    EXPECT_EQ(vlSync_GetLastAPIResult_LONG(), 7);
}

TEST_F(SyncScripted, Events_ComeOutInOrderThroughGetEvents)
{
    vlSyncControl_QueueEvent(L"<event type=\"vlSync_StartSync\" status=\"begin\"/>");
    vlSyncControl_QueueReaction("vlSync_StartSync", L"<event type=\"vlSync_StartSync\" status=\"end\"/>");
    vlSync_StartSync(0);
    EXPECT_EQ(vlSyncControl_PendingEvents(), 2u);
    EXPECT_STREQ(vlSync_GetEvents(1), L"<events><event type=\"vlSync_StartSync\" status=\"begin\"/></events>");
    EXPECT_STREQ(vlSync_GetEvents(10), L"<events><event type=\"vlSync_StartSync\" status=\"end\"/></events>");
    EXPECT_STREQ(vlSync_GetEvents(10), L"");
}

TEST_F(SyncScripted, LastError_IsSetUntilCleared)
{
    vlSyncControl_SetLastError(L"<as_xml><error code=\"3\"/></as_xml>");
    EXPECT_STREQ(vlSync_GetLastError(), L"<as_xml><error code=\"3\"/></as_xml>");
    vlSync_ClearLastError();
    EXPECT_STREQ(vlSync_GetLastError(), L"");
}

TEST_F(SyncScripted, Journal_RecordsArgumentsWithPasswordsMasked)
{
    vlSync_CreateProfile(L"Home", L"s3cret", L"hint", 2, -1);
    vlSync_Mailer_SetWebMailerConf(L"me@example.org", L"imap.example.org", L"m41l", L"me", L"993", -1);
    vlSync_Mailer_SetMailOpt(true, 0);
    vlSync_WriteItems(L"<items/>");

    using vl::sync::control::Call;
    const std::vector<Call> expected = {
        { "vlSync_CreateProfile", { L"Home", L"***", L"hint", L"2", L"-1" } },
        { "vlSync_Mailer_SetWebMailerConf", { L"me@example.org", L"imap.example.org", L"***", L"me", L"993", L"-1" } },
        { "vlSync_Mailer_SetMailOpt", { L"1", L"0" } },
        { "vlSync_WriteItems", { L"<items/>" } },
    };
    const auto journal = vl::sync::control::journal();
    ASSERT_EQ(journal.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal[i].function, expected[i].function);
        EXPECT_EQ(journal[i].arguments, expected[i].arguments);
    }
    EXPECT_EQ(std::wstring(vlSyncControl_JournalText()).find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_WriteItems"), 1u);
}

} // namespace
