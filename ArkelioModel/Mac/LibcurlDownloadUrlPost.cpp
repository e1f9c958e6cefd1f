/*
 * Carries out blocking web requests, GET or POST, with libcurl. DownloadURL takes an easy handle
 * from GetConnectionToken, sets its options, performs the transfer and resets the handle, turning
 * failures into WebException. While it runs, libcurl calls back into OnReceiveData, which collects
 * the body, and DoProgress, where an abort or a time-out takes effect. A caller that lends a token
 * can keep the connection open between requests.
 */
#include "ArkelioModel/Mac/LibcurlDownloadUrlPost.h"

#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/UIProcess/Configuration.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <thread>

namespace ArkelioNative::Network {

PersistentConnectionTokenCurl::~PersistentConnectionTokenCurl()
{
    if (handle)
        curl_easy_cleanup(handle);
}

} // namespace ArkelioNative::Network

namespace Solvik::Network {

namespace {

using ArkelioNative::Utility::DateTime;
using ArkelioNative::Utility::TimeSpan;

// 10000 ticks make one millisecond here, so 25000000 ticks come out as 2500.
long long ElapsedMs(const DateTime& since) { return TimeSpan(DateTime::Now(), since).Ticks() / 10000; }

// The description of a failure, and whether it is a connection or certificate problem.
const char* Describe(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT: return "[Error establishing connection]";
    case CURLE_PARTIAL_FILE: return "[transfer size doesn't match size reported by server]";
    case CURLE_SSL_CONNECT_ERROR: return "[Problem with server certificate/validation]";
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: return "[SSL engine not found (installation problem)]";
    case CURLE_SSL_CERTPROBLEM: return "[Problem with local client SSL certificate]";
    case CURLE_SSL_CIPHER: return "[Problem with SSL cipher requested]";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "[Server SSL certificate can't be authenticated by known CA authorities]";
    case CURLE_SSL_ENGINE_INITFAILED: return "[Failed initializing SSL engine]";
    // Null also makes DownloadURL throw with code 2 instead of 3, so adding a case changes more
    // than the text.
    default: return nullptr;
    }
}

std::size_t ReceiveData(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<LibcurlDownloadUrlPost*>(self)->OnReceiveData(data, size * count);
}

int ProgressCallback(
    void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    return static_cast<LibcurlDownloadUrlPost*>(self)->DoProgress(static_cast<double>(downloadTotal),
        static_cast<double>(downloaded), static_cast<double>(uploadTotal), static_cast<double>(uploaded));
}

} // namespace

DownloadURLPostBase* CreateDownloadURLPostBase() { return new LibcurlDownloadUrlPost(); }

void LibcurlDownloadUrlPost::GetData(Bytes& out)
{
    out = received;
    // The added zero byte ends the body as text and counts in out.size(): an empty body gives size
    // 1.
    out.push_back(0);
}

void LibcurlDownloadUrlPost::SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder)
{
    // Just the pointer is kept, so the holder must outlive the transfers. A null holder makes
    // GetConnectionToken fall back to a token of its own and clear the flag again.
    tokenRef = holder;
    callerSuppliedToken = true;
}

ArkelioNative::Network::PersistentConnectionTokenCurl* LibcurlDownloadUrlPost::GetConnectionToken()
{
    using ArkelioNative::Network::PersistentConnectionTokenCurl;
    if (!tokenRef) {
        tokenRef = &ownToken;
        ownToken = std::make_shared<PersistentConnectionTokenCurl>();
        callerSuppliedToken = false;
    }
    // Filling the caller's empty holder leaves the new token, and with it the connection, with the
    // caller for the next request.
    if (!*tokenRef)
        *tokenRef = std::make_shared<PersistentConnectionTokenCurl>();
    // A caller's token of another kind cannot carry a handle; use one of our own.
    auto* token = dynamic_cast<PersistentConnectionTokenCurl*>(tokenRef->get());
    if (!token) {
        tokenRef = &ownToken;
        ownToken = std::make_shared<PersistentConnectionTokenCurl>();
        token = static_cast<PersistentConnectionTokenCurl*>(ownToken.get());
    }
    if (!token->handle)
        token->handle = curl_easy_init();
    return token;
}

void LibcurlDownloadUrlPost::DownloadURL(const char* address)
{
    if (abortRequested) {
        finished = true;
        return;
    }
    transferring = true;
    finished = false;
    auto* token = GetConnectionToken();
    CURL* handle = token->handle;
    url = address ? address : "";
    request.GetUTF8EncodedData(&postBytes);
    if (!handle) {
        transferring = false;
        finished = true;
        throw WebException("Http error (" + std::to_string(CURLE_FAILED_INIT) + ") ", 2);
    }

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caPath = ArkelioNative::CurrentLibCurlCaCertificatePath();
    if (caPath != "default")
        curl_easy_setopt(handle, CURLOPT_CAINFO, caPath.c_str());
    if (!callerSuppliedToken)
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 4L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ReceiveData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Progress calls are off by default in libcurl; without this line neither Abort nor the two
    // time-outs could end a transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_slist* headers = nullptr;
    if (postFlag) {
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        // libcurl does not copy the body, so postBytes must stay unchanged until curl_easy_perform
        // returns; the explicit size lets it contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postBytes.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBytes.size()));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }

    startTime = lastProgressChange = DateTime::Now();
    const CURLcode result = curl_easy_perform(handle);
    if (headers)
        curl_slist_free_all(headers);
    // Clears the pointers to this object, the body and the freed headers, so that the next user of
    // a shared token does not call back into this one; open connections survive the reset.
    curl_easy_reset(handle);

    // Both flags are set before the throw below, so that a waiting Abort is released on failure
    // too.
    transferring = false;
    finished = true;
    // An HTTP status such as 404 also counts as success, since CURLOPT_FAILONERROR is not set
    // here.
    if (result == CURLE_OK)
        return;
    const char* description = Describe(result);
    std::string message = "Http error (" + std::to_string(static_cast<int>(result)) + ") ";
    if (description)
        message += description;
    // A failed connection, code 7, gives "Http error (7) [Error establishing connection]" and 3; a
    // transfer ended by DoProgress gives "Http error (42) " and 2.
    throw WebException(message, description ? 3 : 2);
}

std::size_t LibcurlDownloadUrlPost::OnReceiveData(const char* data, std::size_t size)
{
    received.insert(received.end(), data, data + size);
    if (progressCallback)
        progressCallback->OnTransfer(static_cast<int>(received.size()), receiveNotification);
    return size;
}

// Runs inside curl_easy_perform, about once a second on an idle connection, so a limit may be
// passed slightly before it acts; a return of 1 ends the transfer. A limit of -1 is off. The
// overall limit counts from startTime even while data flows, whereas the inactivity limit restarts
// when one of the four figures changes: at 30000 ms without change, the first call past that mark
// returns 1.
int LibcurlDownloadUrlPost::DoProgress(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    if (abortRequested)
        return 1;
    if (progressCallback)
        progressCallback->OnTransfer(static_cast<int>(downloaded), static_cast<int>(uploaded));
    if (overallTimeoutMs != -1 && ElapsedMs(startTime) > overallTimeoutMs)
        return 1;
    if (inactivityTimeoutMs != -1) {
        const double figures[4] = { downloadTotal, uploadTotal, downloaded, uploaded };
        bool changed = false;
        for (int i = 0; i < 4; ++i)
            changed = changed || figures[i] != lastFigures[i];
        if (changed) {
            std::copy(figures, figures + 4, lastFigures);
            lastProgressChange = DateTime::Now();
            return 0;
        }
        if (ElapsedMs(lastProgressChange) > inactivityTimeoutMs)
            return 1;
    }
    return 0;
}

void LibcurlDownloadUrlPost::Abort()
{
    if (!tokenRef)
        return;
    // Must come from another thread than the transfer: called from a progress callback, the loop
    // below would wait for a transfer that cannot go on.
    abortRequested = true;
    // Waits only for a transfer that is under way, so an abort before any
    // transfer (with a caller's token) cannot wait for ever.
    while (transferring && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace Solvik::Network

namespace MacNetworking {

// The last two parameters are ignored. out is written on success alone, and then ends with the
// zero byte GetData adds.
bool DownloadURL(const std::string& url, Solvik::Network::Bytes& out, int timeoutMs, bool, int*)
{
    std::unique_ptr<Solvik::Network::DownloadURLPostBase> downloader(Solvik::Network::CreateDownloadURLPostBase());
    downloader->SetTimeout(timeoutMs);
    downloader->SetPost(false);
    try {
        downloader->DownloadURL(url.c_str());
    } catch (const Solvik::WebException&) {
        return false;
    }
    downloader->GetData(out);
    return true;
}

} // namespace MacNetworking

namespace {
std::once_flag curlInitOnce;
}

void CurlInit()
{
    // Simultaneous callers wait for the first one to finish the set-up, and later calls do
    // nothing, so both entry points may be called repeatedly.
    std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void InitMacNetworking() { CurlInit(); }
