/*
 * Sends form or binary bodies to the web service over HTTP and turns its line-based answers into
 * tables. The text form of DoPost hands over to the byte form, which creates a new request, writes
 * the body in pieces and waits for the answer. The request reports transfers to the dispatcher,
 * from where they pass through OnTransferByteProgress and NotifySendProgress to the virtual
 * OnNotifySendProgress. The measured speed is shared by all posters, while the request pointer is
 * shared with Abort under a mutex. DoPost reads the URL, content type and progress settings as it
 * runs, so set them first.
 */
#include "ArkelioModel/UIProcess/WebserviceRequestPoster.h"

#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/Strings.h"
#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"
#include "ArkelioModel/Utility/DateTime.h"
#include "ArkelioModel/Utility/Environment.h"
#include "ArkelioModel/Utility/InactiveTimer.h"
#include "ArkelioModel/Utility/UrlEncode.h"
#include "platform/macos/SystemVersion.h"

#include <algorithm>
#include <iostream>

namespace qib_wutl {
void GetOsVersionNumber(int& major, int& minor, int& patch) { vlmac::systemVersion(major, minor, patch); }
} // namespace qib_wutl

namespace ArkelioNative::Model {

// The position of a name is the value of its enum key, because the parser casts the index to the
// key. Add or move entries here and in the enum together.
const char* const ServerResponseParameterNames[ServerResponseParameterCount]
    = { "resp", "delay", "segsize", "url", "action", "textmesssage", "urlmesssage", "reason", "un", "pw", "error_type",
          "q", "err", "token", "resume_segment", "remote_command", "domain_substring", "space", "usedspace" };

template <class Key>
std::map<Key, std::string> DoParseResponse(const std::string& text, const char* const* names, int count)
{
    std::map<Key, std::string> table;
    for (const std::string& line : Solvik::Strings::Split<char>(text, '\n')) {
        for (int key = 0; key < count; ++key) {
            // The equals sign belongs to the prefix so that "url" does not match a line starting
            // "urlmesssage=". For example, "delay=5" stores "5" under delay, and a line that
            // matches no name is dropped.
            const std::string prefix = std::string(names[key]) + "=";
            if (line.compare(0, prefix.size(), prefix) == 0) {
                table[static_cast<Key>(key)] = line.substr(prefix.size());
                break;
            }
        }
    }
    return table;
}

ResponseTable ResponseParser::ParseResponse(const std::string& text)
{
    return DoParseResponse<ServerResponseParameter>(text, ServerResponseParameterNames, ServerResponseParameterCount);
}

std::string MaskSecrets(const std::string& text) { return Solvik::Strings::MaskSecrets(text); }

// The poster owns this dispatcher as a member and cannot be copied, so the stored pointer stays
// valid for the dispatcher's whole life.
void DispatcherProgressCallback::OnTransfer(int first, int second) { poster->OnTransferByteProgress(first, second); }

// Shared by all posters: a measured post sets the piece size of later posts from any of them. It
// is atomic because posters may run on different threads.
std::atomic<int> WebserviceRequestPoster::bytePerSec{ 1024 };
std::atomic<bool> WebserviceRequestPoster::AlreadyAskedIfWantedToIgnoreHttpsCertificateProblems{ false };
std::atomic<bool> WebserviceRequestPoster::AvoidHttpsProblemReentry{ false };

namespace {

// Dereferences the application's configuration without a check, so one must exist before a poster
// sends or builds parameters.
const Configuration& Conf() { return *Application::Instance()->GetConfiguration(); }

const std::string& BuildNumberText()
{
    static const std::string text = std::to_string(1308);
    return text;
}

} // namespace

WebserviceRequestPoster::WebserviceRequestPoster()
    : dispatcher(this)
    , requestUrl(BuildConfiguration::WebserviceURL())
{ }

WebserviceRequestPoster::~WebserviceRequestPoster() = default;

void WebserviceRequestPoster::OnNotifySendProgress(std::string&, float, int, std::int64_t, bool) { }

std::string WebserviceRequestPoster::DoPost(const std::string& body, bool measureSpeed)
{
    Solvik::Network::Bytes bytes(body.begin(), body.end());
    // The zero byte counts towards the content length: a body of "abc" is posted as 4 bytes.
    bytes.push_back(0);
    return DoPost(bytes, measureSpeed);
}

std::string WebserviceRequestPoster::DoPost(const Solvik::Network::Bytes& body, bool measureSpeed)
{
    // Progress fractions are computed against this length, so it is set before the first transfer
    // can be reported.
    contentLength = static_cast<int>(body.size());
    if (aborted)
        return std::string();
    DumpRequest(body, false);
    if (Conf().dumpRequests)
        std::cout << "Posting to " << requestUrl;

    // The lock covers only the swap of the request. The post goes on through the plain pointer,
    // because holding the mutex until the answer arrives would make Abort wait for the very
    // transfer it has to stop.
    Solvik::Network::WebRequest* current = nullptr;
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        request.reset(Solvik::Network::WebRequest::Create(requestUrl));
        current = request.get();
    }
    current->SetMethod("POST");
    current->SetUserAgent("Arkelio");
    current->SetContentLength(contentLength);
    current->SetPersistentConnectionTokenRef(connectionTokenRef);
    current->SetContentType(octetStream ? "application/octet-stream" : "application/x-www-form-urlencoded");
    current->SetKeepAlive(true);
    current->SetUnsafeAuthenticatedConnectionSharing(true);
    current->SetTimeout(Conf().HttpTimeoutMs);
    current->SetSendChunked(true);
    current->SetProgressCallback(&dispatcher);

    const Utility::DateTime start = Utility::DateTime::Now();
    // Rounds the speed down to whole kilobytes, with 1024 as the lower limit, so a piece holds at
    // most about one second of data. A speed of 5000 gives 4 * 1024 = 4096 bytes.
    const std::size_t piece = static_cast<std::size_t>(std::max(1024, bytePerSec / 1024 * 1024));
    for (std::size_t offset = 0; offset < body.size(); offset += piece)
        current->WriteData(body.data() + offset, static_cast<std::int64_t>(std::min(piece, body.size() - offset)));
    current->WriteDataOver();
    const std::string answer = current->ReadResponse();

    if (measureSpeed) {
        // Ticks are 100 ns, so 10000 of them make a millisecond. 50000 bytes in 2000 ms give 25000
        // bytes per second, and the next post then uses pieces of 24576 bytes.
        const double elapsedMs = Utility::TimeSpan(Utility::DateTime::Now(), start).Ticks() / 10000.0;
        int speed = elapsedMs > 0 ? static_cast<int>(contentLength / elapsedMs * 1000.0) : 102400;
        // Keeps the stored speed between 1024 and 102400; a post too short to measure has already
        // been given the upper limit.
        speed = speed < 1025 ? 1024 : std::min(speed, 102400);
        bytePerSec = speed;
        // Reports the full fraction once the answer is in, whatever the transfer callbacks
        // reported before.
        NotifySendProgress(progressText, 1.0f, -1, true);
    }
    if (Conf().dumpResponses)
        std::cout << "-----------------\n" << MaskSecrets(answer) << "-----------------\n";
    return answer;
}

void WebserviceRequestPoster::DumpRequest(const Solvik::Network::Bytes& bytes, bool isResponse)
{
    if (!(isResponse ? Conf().dumpResponses : Conf().dumpRequests))
        return;
    // Passwords never reach a dump in the clear.
    const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    std::cout << "*********** Request dump *********\n"
              << MaskSecrets(text) << "\n*********** End dump *********\n"
              << std::dec;
}

void WebserviceRequestPoster::GetPostRequestUserInfo(
    const std::string& user, const std::string& password, Solvik::Network::HtmlPostRequest& request)
{
    int major = 0, minor = 0, patch = 0;
    qib_wutl::GetOsVersionNumber(major, minor, patch);
    const std::string platform = Utility::Environment::GetPlatformName() + " (" + std::to_string(major) + "."
        + std::to_string(minor) + "." + std::to_string(patch) + ")";
    request.AddParameter("un", UrlEncode::Encode(user));
    request.AddParameter("pw", UrlEncode::Encode(password));
    request.AddParameter("pc", UrlEncode::Encode(Conf().GetPC()));
    request.AddParameter("ver", BuildNumberText());
    request.AddParameter("platfm", UrlEncode::Encode(platform));
    request.AddParameter("dotnet", "Native");
    Utility::InactiveTimer::Instance();
    request.AddParameter("its", "-1");
}

// Builds the same parameters as the request overload, but in a local request whose body is
// returned as text.
std::string WebserviceRequestPoster::GetPostRequestUserInfo(const std::string& user, const std::string& password)
{
    Solvik::Network::HtmlPostRequest request;
    request.SetFirstParameter(false);
    GetPostRequestUserInfo(user, password, request);
    return request.GetBody();
}

std::string WebserviceRequestPoster::GetPostRequestUserInfo()
{
    return GetPostRequestUserInfo(Conf().GetUserName(), Conf().GetPassWord());
}

void WebserviceRequestPoster::GetPostRequestUserInfo(Solvik::Network::HtmlPostRequest& request)
{
    GetPostRequestUserInfo(Conf().GetUserName(), Conf().GetPassWord(), request);
}

void WebserviceRequestPoster::Abort()
{
    // The flag is set before the lock is taken, so a later DoPost returns an empty answer until
    // ClearAbort, even when there is no request to stop yet.
    aborted = true;
    std::lock_guard<std::mutex> lock(requestMutex);
    if (request)
        request->Abort();
}

// The result is false for every kind of error, so callers are never told to retry. Certificate
// errors go to the prompt first, and SetServerError then lets a derived class record the failure.
bool WebserviceRequestPoster::OnConnectionErrorShouldRetry(Solvik::WebException& e)
{
    if (IsSSLError(e))
        PromptIgnoreHttpsCertificateProblems();
    SetServerError();
    return false;
}

bool WebserviceRequestPoster::PromptIgnoreHttpsCertificateProblems()
{
    // The exchange lets one caller in at a time: a call made while certificateProblem is still
    // running, from this or another thread, returns at once instead of raising the problem again.
    if (AvoidHttpsProblemReentry.exchange(true))
        return false;
    Solvik::Logging::Instance().log(UIResourcesManager::GetResource(1), 2);
    Application::Instance()->certificateProblem();
    AvoidHttpsProblemReentry = false;
    return false;
}

void WebserviceRequestPoster::OnTransferByteProgress(int, int second)
{
    // The length is -1 before the first post and 0 for an empty body; neither can serve as a
    // divisor.
    if (contentLength <= 0)
        return;
    const float fraction = std::min(1.0f, static_cast<float>(second) / static_cast<float>(contentLength));
    NotifySendProgress(progressText, fraction, second, true);
}

void WebserviceRequestPoster::NotifySendProgress(std::string& text, float fraction, int, bool flag)
{
    // Written as a negated comparison so that a NaN fraction is dropped along with zero and
    // negative ones.
    if (progressOff || !(fraction > 0))
        return;
    float overall = 0;
    std::int64_t scaled = 0;
    if (progressTotal > 0) {
        // Maps this post's fraction into the range from SetProgressRange: fraction 0.5 with scale
        // 1000 and offset 2000 gives 2500. A total of zero or less skips the step and avoids a
        // division by zero.
        scaled = static_cast<std::int64_t>(fraction * progressScale + progressOffset);
        overall = static_cast<float>(scaled / progressTotal);
    }
    OnNotifySendProgress(text, overall, static_cast<int>(scaled), progressTotal, flag);
}

} // namespace ArkelioNative::Model

namespace ArkelioNative {

void PostGetProxyImpl::Check(const std::string& body)
{
    completed = false;
    SetURL(BuildConfiguration::BaseWebURL() + path);
    try {
        response = DoPost(body, false);
        completed = true;
    } catch (Solvik::WebException& e) {
        // A WebException that follows an abort was asked for, so it is not reported as a
        // connection error; completed stays false either way.
        if (!IsAborted())
            OnConnectionErrorShouldRetry(e);
    }
}

bool PostGetProxy::Post(const std::string& path, const std::string& body, std::string& response)
{
    PostGetProxyImpl proxy(path);
    proxy.Check(body + "&dummy=dummy");
    // Assigned after a failure too: the proxy is new, so the caller's old text is then replaced by
    // an empty string.
    response = proxy.response;
    return proxy.completed;
}

} // namespace ArkelioNative
