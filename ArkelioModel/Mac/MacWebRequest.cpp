/*
 * Implements the library's web request and web client on top of the libcurl downloader. A caller
 * announces the body length, writes the body and then reads the response; only that last step
 * touches the network.
 */
#include "ArkelioModel/Mac/MacWebRequest.h"

#include "ArkelioModel/Framework/SolvikException.h"

#include <algorithm>
#include <cstring>

namespace Solvik::Network {

WebRequest* WebRequest::Create(const std::string& url) { return new MacWebRequest(url); }
WebClient* WebClient::Create() { return new MacWebClient(); }

HtmlPost::HtmlPost()
    : downloader(CreateDownloadURLPostBase())
{ }

void HtmlPost::Navigate(const std::string& url)
{
    // An empty content type leaves the downloader's own form-encoded default in place.
    if (!contentType.empty())
        downloader->contentType = contentType;
    downloader->request = request;
    downloader->DownloadURL(url.c_str());
}

void MacWebRequest::SetContentLength(int length)
{
    // Sets the body to zeros and starts writing from the front, so the length must be announced
    // before any WriteData. A negative length counts as zero.
    body.assign(static_cast<std::size_t>(std::max(length, 0)), 0);
    writePosition = 0;
}

void MacWebRequest::WriteData(const unsigned char* bytes, std::int64_t length)
{
    // Never beyond the announced length, whatever the caller writes.
    const std::size_t room = body.size() - writePosition;
    // With a body of 10 bytes, 8 of them written, a write of 5 copies 2.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), room);
    if (count)
        std::memcpy(body.data() + writePosition, bytes, count);
    writePosition += count;
}

std::string MacWebRequest::ReadResponse()
{
    exchange.contentType = contentType;
    // Without a body there is no exchange at all, only an empty answer.
    if (body.empty())
        return std::string();
    exchange.SetPersistentConnectionTokenRef(tokenRef);
    exchange.request.SetRequestRaw(body);
    exchange.Navigate(url);
    Bytes answer;
    exchange.GetData(answer);
    return std::string(reinterpret_cast<const char*>(answer.data())); // up to the first zero byte
}

void MacWebClient::DownloadData(const std::string& url)
{
    Bytes ignored;
    // The bytes are dropped; only success or failure matters to the caller.
    if (!MacNetworking::DownloadURL(url, ignored, 900000, false, nullptr))
        throw SolvikException("Error downloading");
}

} // namespace Solvik::Network
