/*
 * Checks the web client from its text handling up to complete transfers over TLS. The first tests
 * call the encoder, request builder, response parser and secret masking directly. The fixture
 * tests choose the local server's answer with Reply, post through a poster or the proxy helper,
 * then compare the answer or exception with what the server recorded. Settings changed within a
 * test are undone by the fixture afterwards, but a loop over several cases has to reset them
 * itself.
 */
#include "ArkelioModel/Framework/WebRequest.h"
#include "ArkelioModel/Mac/LibcurlDownloadUrlPost.h"
#include "ArkelioModel/Mac/MacResourcesRepository.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"
#include "ArkelioModel/Utility/UrlEncode.h"
#include "PipeTestSupport.h"
#include "TestHttpsServer.h"
#include "WebTestFixture.h"
#include "platform/macos/SystemVersion.h"

#include <gtest/gtest.h>

using namespace ArkelioNative;
using Model::ResponseParser;

TEST(UrlEncode, EncodesEveryByteButLettersAndDigits)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Space, tab, vertical tab and form feed become a plus sign, while line feed and carriage
    // return become %0A and %0D. Text beyond ASCII is encoded byte by byte, so a two-byte
    // character gives two escapes.
    const Case cases[] = {
        { "a b&c\n", "a+b%26c%0A" },
        { "\xC3\xA9", "%C3%A9" },
        { "Az09", "Az09" },
        { "\t\v\f\r", "+++%0D" },
        { "a=1&pw=x", "a%3D1%26pw%3Dx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(UrlEncode::Encode(c.input), c.expected);
    }
}

TEST(HtmlPostRequest, JoinsParametersAsGivenAndEndsTheBytesWithAZero)
{
    Solvik::Network::HtmlPostRequest request;
    request.AddParameter("a", "1");
    // The space stays as it is in the body: encoding is up to the caller.
    request.AddParameter("b", "x y");
    EXPECT_EQ(request.GetBody(), "a=1&b=x y");
    Solvik::Network::Bytes bytes;
    request.GetUTF8EncodedData(&bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a=1&b=x y") + '\0');
    // Empty text gives no bytes at all, not even the closing zero.
    EXPECT_TRUE(Solvik::Network::HtmlPostRequest::FromStringToVector("").empty());
}

TEST(ResponseParser, ReadsKeyValueLines)
{
    struct Case {
        const char* name;
        const char* answer;
        Model::ServerResponseParameter key;
        const char* expected; // null: key absent
    };
    const Case cases[] = {
        { "last line of a key wins", "resp=1\nspace=100\n\nfoo=bar\nresp=2", Model::resp, "2" },
        { "other keys kept", "resp=1\nspace=100\n\nfoo=bar\nresp=2", Model::space, "100" },
        { "carriage return kept", "resp=1\r\n", Model::resp, "1\r" },
        { "usedspace is not space", "usedspace=5", Model::space, nullptr },
        { "usedspace read", "usedspace=5", Model::usedspace, "5" },
        { "unknown keys passed over", "foo=bar", Model::resp, nullptr },
        { "value with equals signs", "url=https://x/?a=b", Model::url, "https://x/?a=b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Model::ResponseTable table = ResponseParser::ParseResponse(c.answer);
        const auto found = table.find(c.key);
        // An absent key has no entry to compare, so the case ends here.
        if (!c.expected) {
            EXPECT_EQ(found, table.end());
            continue;
        }
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second, c.expected);
    }
}

TEST(MaskSecrets, HidesPasswordsAndTokens)
{
    // The whole field name decides: p and pw are masked while pc is left alone. The value ends at
    // an ampersand or a line break, so the text after it survives.
    EXPECT_EQ(Model::MaskSecrets("a=cl&un=u&pw=hunter2&pc=Mac"), "a=cl&un=u&pw=***&pc=Mac");
    EXPECT_EQ(Model::MaskSecrets("u=x&p=hunter2&dummy=dummy"), "u=x&p=***&dummy=dummy");
    EXPECT_EQ(Model::MaskSecrets("resp=1\ntoken=abc\n"), "resp=1\ntoken=***\n");
}

TEST_F(WebFixture, CommonParametersAreEncodedAndTheBodyEndsWithAZero)
{
    Model::WebserviceRequestPoster poster;
    const std::string info = poster.GetPostRequestUserInfo("a b&c", "p&w=1");
    // "a b&c" becomes a+b%26c, so its ampersand cannot start a new field. The computer name and
    // the system version 10.5.8 come from the fixture, with the dots and brackets of the version
    // encoded too.
    EXPECT_EQ(info, "&un=a+b%26c&pw=p%26w%3D1&pc=Mac&ver=1308&platfm=Darwin+%2810%2E5%2E8%29&dotnet=Native&its=-1");

    Reply("resp=1");
    poster.SetURL(BuildConfiguration::WebserviceURLLogin());
    EXPECT_EQ(poster.DoPost("a=cl" + info, false), "resp=1");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/l/l.php");
    // The closing zero is sent as part of the body, so the comparison includes it.
    EXPECT_EQ(requests[0].body, "a=cl" + info + '\0');
    EXPECT_NE(requests[0].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_EQ(requests[0].headers.find("User-Agent"), std::string::npos);
}

TEST_F(WebFixture, AnAbortedPosterSendsNothing)
{
    Model::WebserviceRequestPoster poster;
    poster.Abort();
    // Aborting before the post gives an empty answer, not an exception, and opens no request.
    EXPECT_EQ(poster.DoPost("a=cl", false), "");
    EXPECT_TRUE(server.Requests().empty());
}

// How each kind of failed transfer reaches the poster's caller.
TEST_F(WebFixture, TransferFailuresRaiseWebExceptionsOfTheirKind)
{
    struct Case {
        const char* name;
        // Runs after the normal address is set, so a case can replace the address or change the
        // surroundings.
        std::function<void(Model::WebserviceRequestPoster&)> arrange;
        const char* messageStart;
        int kind;
    };
    // The numbers in the texts are libcurl's: 7 for no connection, 60 for a certificate that fails
    // verification and 42 for a transfer ended by a callback. The time-out is reported as 42, just
    // like an abort, and has kind 2, while the other two have kind 3.
    const Case cases[] = {
        { "refused connection",
            [](Model::WebserviceRequestPoster& p) { p.SetURL("https://apps.arkelio.localhost:1/l/l.php"); },
            "Http error (7) [Error establishing connection]", 3 },
        { "unknown certificate authority",
            [](Model::WebserviceRequestPoster&) {
                LibCurlCaCertificatePath = testpki::Authority::Instance().otherCaFile;
            },
            "Http error (60) [Server SSL certificate can't be authenticated by known CA authorities]", 3 },
        { "stalled server with a short time-out",
            [this](Model::WebserviceRequestPoster&) {
                // Short enough to expire while the server below holds back its answer.
                Conf().HttpTimeoutMs = 1200;
                Reply("", 200, true);
            },
            "Http error (42) ", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model::WebserviceRequestPoster poster;
        poster.SetURL(BuildConfiguration::WebserviceURLLogin());
        c.arrange(poster);
        try {
            poster.DoPost("a=cl", false);
            ADD_FAILURE() << "no exception";
        } catch (const Solvik::WebException& e) {
            EXPECT_EQ(e.GetText(), c.messageStart);
            EXPECT_EQ(e.GetKind(), c.kind);
        }
        // All cases share one fixture, so the trusted authority, time-out and answer go back to
        // normal before the next case.
        LibCurlCaCertificatePath = testpki::Authority::Instance().caFile;
        Conf().HttpTimeoutMs = 900000;
        Reply("");
    }
}

TEST_F(WebFixture, AnHttpErrorStatusStillReturnsItsBody)
{
    Reply("resp=-99\nerr=boom", 500);
    Model::WebserviceRequestPoster poster;
    // Status 500 raises no exception: the caller gets the body and has to read the failure from
    // its lines.
    EXPECT_EQ(poster.DoPost("a=x", false), "resp=-99\nerr=boom");
}

TEST_F(WebFixture, AbortFromAnotherThreadEndsTheTransfer)
{
    // The server holds its answer back, so the transfer is still open when the abort comes.
    Reply("", 200, true);
    Model::WebserviceRequestPoster poster;
    poster.SetURL(BuildConfiguration::WebserviceURLLogin());
    std::thread aborter([&] {
        // The server records a request before it stalls, so a recorded request means that the post
        // is under way. Aborting earlier would test the case where nothing is sent.
        WaitFor([&] { return !server.Requests().empty(); });
        poster.Abort();
    });
    try {
        poster.DoPost("a=cl", false);
        ADD_FAILURE() << "no exception";
    } catch (const Solvik::WebException& e) {
        EXPECT_EQ(e.GetKind(), 2);
        EXPECT_EQ(e.GetText(), "Http error (42) ");
    }
    aborter.join();
    EXPECT_EQ(poster.DoPost("a=cl", false), ""); // aborted for good
    // Still one request, so the second post was stopped before it reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WebFixture, ACertificateProblemWarnsOnceAndRaisesTheEvent)
{
    struct Counter : Solvik::SignalEventNotification0 {
        void Notify() override { ++count; }
        int count = 0;
    } counter;
    Model::Application::Instance()->certificateProblem += &counter;
    // Only the kind differs in effect: 2 must leave the event alone and 3 must raise it, and
    // neither leads to a retry.
    Solvik::WebException general("x", 2);
    Solvik::WebException certificate("y", 3);
    Model::WebserviceRequestPoster poster;
    EXPECT_FALSE(poster.OnConnectionErrorShouldRetry(general));
    EXPECT_EQ(counter.count, 0);
    EXPECT_FALSE(poster.OnConnectionErrorShouldRetry(certificate));
    EXPECT_EQ(counter.count, 1);
    // The counter is a local object, so it must be removed from the application's event before it
    // goes out of scope.
    Model::Application::Instance()->certificateProblem -= &counter;
}

TEST_F(WebFixture, ProxyPostAddsTheDummyParameter)
{
    Reply("token=abc");
    std::string answer;
    EXPECT_TRUE(PostGetProxy::Post("/l/l1.php", "u=x", answer));
    EXPECT_EQ(answer, "token=abc");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, std::string("u=x&dummy=dummy") + '\0');

    // The address is taken from the configuration for each post, so this change alone makes the
    // next one fail.
    Conf().baseServerDomain = "arkelio.localhost:1"; // nobody listens
    EXPECT_FALSE(PostGetProxy::Post("/l/l1.php", "u=x", answer));
    // A failed post empties the answer; the token from the first post must not remain in it.
    EXPECT_EQ(answer, "");
}
