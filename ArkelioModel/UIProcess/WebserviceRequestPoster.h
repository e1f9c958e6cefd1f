#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Framework/WebRequest.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ArkelioNative::Model {

// The keys of the service's key=value answers, in table order.
enum ServerResponseParameter : int {
    resp,
    delay,
    segsize,
    url,
    action,
    textmesssage,
    urlmesssage,
    reason,
    un,
    pw,
    error_type,
    q,
    err,
    token,
    resume_segment,
    remote_command,
    domain_substring,
    space,
    usedspace,
    ServerResponseParameterCount
};

extern const char* const ServerResponseParameterNames[ServerResponseParameterCount];

using ResponseTable = std::map<ServerResponseParameter, std::string>;

// Splits an answer at line feeds; the first key whose "key=" begins a line
// takes the rest of it (carriage returns kept); the last line of a key wins.
template <class Key>
std::map<Key, std::string> DoParseResponse(const std::string& text, const char* const* names, int count);

class ARKELIO_API ResponseParser
{
public:
    static ResponseTable ParseResponse(const std::string& text);
};

// The text with the values of the password and token parameters ("pw", "p",
// "token") replaced, for dumps and log lines.
ARKELIO_API std::string MaskSecrets(const std::string& text);

class WebserviceRequestPoster;

class DispatcherProgressCallback : public Solvik::Network::ITransferProgessBase
{
public:
    explicit DispatcherProgressCallback(WebserviceRequestPoster* poster)
        : poster(poster)
    { }
    void OnTransfer(int first, int second) override;

private:
    WebserviceRequestPoster* poster;
};

// Posts requests with the user's and client's parameters to the web service
// and parses its answers. Used by one thread at a time; Abort may come from another.
class ARKELIO_API WebserviceRequestPoster
{
public:
    WebserviceRequestPoster();
    virtual ~WebserviceRequestPoster();
    WebserviceRequestPoster(const WebserviceRequestPoster&) = delete;
    WebserviceRequestPoster& operator=(const WebserviceRequestPoster&) = delete;

    virtual void SetServerError() { }
    virtual void OnNotifySendProgress(
        std::string& progressText, float overall, int value, std::int64_t total, bool flag);

    // Posts the text followed by one zero byte; throws Solvik::WebException.
    std::string DoPost(const std::string& body, bool measureSpeed);
    std::string DoPost(const Solvik::Network::Bytes& body, bool measureSpeed);

    // The common parameters; every value is form-encoded.
    void GetPostRequestUserInfo(
        const std::string& user, const std::string& password, Solvik::Network::HtmlPostRequest& request);
    std::string GetPostRequestUserInfo(const std::string& user, const std::string& password);
    std::string GetPostRequestUserInfo();
    void GetPostRequestUserInfo(Solvik::Network::HtmlPostRequest& request);

    static ResponseTable ParseResponse(const std::string& text) { return ResponseParser::ParseResponse(text); }
    void Abort();
    bool IsAborted() const { return aborted; }
    // Lets the poster post again after an abort (a new check on the same object).
    void ClearAbort() { aborted = false; }
    bool OnConnectionErrorShouldRetry(Solvik::WebException& e);
    static bool IsSSLError(Solvik::WebException& e) { return e.GetKind() == 3 || e.GetKind() == 4; }
    static bool PromptIgnoreHttpsCertificateProblems();
    static void SetIgnoreHttpsCertificateProblems() { AlreadyAskedIfWantedToIgnoreHttpsCertificateProblems = true; }

    void OnTransferByteProgress(int first, int second);
    void NotifySendProgress(std::string& progressText, float fraction, int value, bool flag);

    void SetURL(const std::string& address) { requestUrl = address; }
    const std::string& GetURL() const { return requestUrl; }
    void SetProgressRange(std::int64_t total, std::int64_t offset, std::int64_t scale)
    {
        progressTotal = total;
        progressOffset = offset;
        progressScale = scale;
    }
    void SetProgressOff(bool off) { progressOff = off; }
    void SetOctetStream(bool octet) { octetStream = octet; }
    int GetContentLength() const { return contentLength; }

    static std::atomic<int> bytePerSec;
    static std::atomic<bool> AlreadyAskedIfWantedToIgnoreHttpsCertificateProblems;
    static std::atomic<bool> AvoidHttpsProblemReentry;

protected:
    Network::ConnectionTokenHolder* connectionTokenRef = nullptr;

private:
    void DumpRequest(const Solvik::Network::Bytes& bytes, bool isResponse);

    DispatcherProgressCallback dispatcher;
    std::int64_t progressTotal = 1;
    std::int64_t progressOffset = 0;
    std::int64_t progressScale = 1;
    bool progressOff = false;
    bool octetStream = false;
    std::string requestUrl;
    std::atomic<bool> aborted{ false };
    std::string progressText;
    std::mutex requestMutex; // the request pointer, between a post and an abort
    std::unique_ptr<Solvik::Network::WebRequest> request;
    int contentLength = -1;
};

} // namespace ArkelioNative::Model

namespace ArkelioNative {

// Posts to a page of the web address: the body and "&dummy=dummy".
class ARKELIO_API PostGetProxy
{
public:
    static bool Post(const std::string& path, const std::string& body, std::string& response);
};

class PostGetProxyImpl : public Model::WebserviceRequestPoster
{
public:
    explicit PostGetProxyImpl(std::string path)
        : path(std::move(path))
    { }
    void Check(const std::string& body);

    std::string path;
    bool completed = false;
    std::string response;
};

} // namespace ArkelioNative
