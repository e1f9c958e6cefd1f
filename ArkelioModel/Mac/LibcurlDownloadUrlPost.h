#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/Framework/WebRequest.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <atomic>
#include <mutex>
#include <string>

typedef void CURL;

namespace ArkelioNative::Network {

// Holds one libcurl easy handle, made on first use, cleaned up with the token.
class PersistentConnectionTokenCurl : public PersistentConnectionToken
{
public:
    PersistentConnectionTokenCurl() = default;
    ~PersistentConnectionTokenCurl() override;
    PersistentConnectionTokenCurl(const PersistentConnectionTokenCurl&) = delete;
    PersistentConnectionTokenCurl& operator=(const PersistentConnectionTokenCurl&) = delete;
    bool UseKeepalive() override { return true; }

    CURL* handle = nullptr;
};

} // namespace ArkelioNative::Network

namespace Solvik::Network {

class DownloadURLBase
{
public:
    virtual ~DownloadURLBase() = default;
    virtual void GetData(Bytes& out) = 0;
    virtual void DownloadURL(const char* url) = 0;
    virtual void SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder) = 0;
    virtual void SetTimeout(int milliseconds) = 0;
    virtual void SetProgressCallback(ITransferProgessBase* callback) = 0;
    virtual void Abort() = 0;
};

class DownloadURLPostBase : public DownloadURLBase
{
public:
    virtual void SetPost(bool) { }

    HtmlPostRequest request;
    std::string contentType = "application/x-www-form-urlencoded";
};

// One HTTPS exchange over libcurl's easy interface, synchronous on the calling
// thread; Abort may come from another thread.
class LibcurlDownloadUrlPost : public DownloadURLPostBase
{
public:
    LibcurlDownloadUrlPost() = default;
    LibcurlDownloadUrlPost(const LibcurlDownloadUrlPost&) = delete;
    LibcurlDownloadUrlPost& operator=(const LibcurlDownloadUrlPost&) = delete;

    void GetData(Bytes& out) override;
    // Throws Solvik::WebException when the transfer fails.
    void DownloadURL(const char* url) override;
    void SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder) override;
    void SetTimeout(int milliseconds) override { inactivityTimeoutMs = milliseconds; }
    void SetOverallTimeout(int milliseconds) { overallTimeoutMs = milliseconds; }
    void SetProgressCallback(ITransferProgessBase* callback) override { progressCallback = callback; }
    void Abort() override;
    void SetPost(bool post) override { postFlag = post; }

    // libcurl's callbacks, reached through the user pointer.
    std::size_t OnReceiveData(const char* data, std::size_t size);
    int DoProgress(double downloadTotal, double downloaded, double uploadTotal, double uploaded);

private:
    ArkelioNative::Network::PersistentConnectionTokenCurl* GetConnectionToken();

    ArkelioNative::Network::ConnectionTokenHolder* tokenRef = nullptr;
    ArkelioNative::Network::ConnectionTokenHolder ownToken;
    std::string url;
    Bytes postBytes;
    int inactivityTimeoutMs = 900000;
    int overallTimeoutMs = -1;
    Bytes received;
    bool postFlag = true;
    double lastFigures[4] = { 0, 0, 0, 0 };
    bool callerSuppliedToken = false;
    std::atomic<bool> abortRequested{ false };
    std::atomic<bool> finished{ false };
    std::atomic<bool> transferring{ false };
    ITransferProgessBase* progressCallback = nullptr;
    ArkelioNative::Utility::DateTime startTime;
    ArkelioNative::Utility::DateTime lastProgressChange;
    int receiveNotification = 0;
};

// A new LibcurlDownloadUrlPost; the caller owns it.
DownloadURLPostBase* CreateDownloadURLPostBase();

} // namespace Solvik::Network

namespace MacNetworking {
// A plain GET into `out`; false when the transfer failed. The last two values are unused.
ARKELIO_API bool DownloadURL(const std::string& url, Solvik::Network::Bytes& out, int timeoutMs, bool, int*);
} // namespace MacNetworking

// Either runs curl_global_init once per process; the host calls one of them.
ARKELIO_API void CurlInit();
ARKELIO_API void InitMacNetworking();
