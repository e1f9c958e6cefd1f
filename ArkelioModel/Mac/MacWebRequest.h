/*
 * Declares the request and client classes that put the library's abstract web interface onto the
 * libcurl downloader. MacWebRequest gathers settings and body, then passes them to its HtmlPost,
 * which owns the downloader that does the transfer. Timeout, progress and abort calls go straight
 * through to that downloader, while body, content type and connection token wait until
 * ReadResponse.
 */
#pragma once

#include "ArkelioModel/Framework/WebRequest.h"
#include "ArkelioModel/Mac/LibcurlDownloadUrlPost.h"

#include <memory>
#include <string>

namespace Solvik::Network {

// One exchange: hands the body and content type to its downloader.
class HtmlPost
{
public:
    HtmlPost();
    void Navigate(const std::string& url);
    void SetTimeout(int milliseconds) { downloader->SetTimeout(milliseconds); }
    void SetProgressCallback(ITransferProgessBase* callback) { downloader->SetProgressCallback(callback); }
    void Abort() { downloader->Abort(); }
    void GetData(Bytes& out) { downloader->GetData(out); }
    void SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder)
    {
        downloader->SetPersistentConnectionTokenRef(holder);
    }

    // Copied to the downloader by Navigate, as is the request, so both must be set before it is
    // called.
    std::string contentType;
    HtmlPostRequest request;

private:
    // Made in the constructor and kept for the object's life, so the forwarding methods need no
    // null check.
    std::unique_ptr<DownloadURLPostBase> downloader;
};

// Collects the body in memory and performs the exchange when the answer is
// read: always a POST with the transport's fixed options.
class MacWebRequest : public WebRequest
{
public:
    explicit MacWebRequest(std::string url)
        : url(std::move(url))
    { }

    void SetProgressCallback(ITransferProgessBase* callback) override { exchange.SetProgressCallback(callback); }
    void SetMethod(const std::string&) override { }
    void SetUserAgent(const std::string&) override { }
    void SetContentLength(int length) override;
    void SetContentType(const std::string& type) override { contentType = type; }
    void SetKeepAlive(bool) override { }
    void SetUnsafeAuthenticatedConnectionSharing(bool) override { }
    void SetTimeout(int milliseconds) override { exchange.SetTimeout(milliseconds); }
    void SetSendChunked(bool) override { }
    void WriteData(const unsigned char* bytes, std::int64_t length) override;
    // Nothing to flush: the body is already in memory at the length announced.
    void WriteDataOver() override { }
    void Abort() override { exchange.Abort(); }
    void SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder) override
    {
        // Only the pointer is kept, and ReadResponse passes it on, so the holder must still exist
        // then.
        tokenRef = holder;
    }
    std::string ReadResponse() override;

private:
    Bytes body;
    std::string contentType;
    // Where the next WriteData continues; it never passes the end of body.
    std::size_t writePosition = 0;
    HtmlPost exchange;
    std::string url;
    ArkelioNative::Network::ConnectionTokenHolder* tokenRef = nullptr;
};

class MacWebClient : public WebClient
{
public:
    // Has no effect, as DownloadData offers no handle by which a running download could be
    // stopped.
    void CancelAsync() override { }
    // Throws SolvikException "Error downloading" when the download fails.
    void DownloadData(const std::string& url) override;
};

} // namespace Solvik::Network
