#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArkelioNative::Network {

// One reusable connection (a libcurl easy handle); held through a shared holder
// so that a caller may keep its connection across requests.
class ARKELIO_API PersistentConnectionToken
{
public:
    virtual ~PersistentConnectionToken() = default;
    virtual bool UseKeepalive() = 0;
};

using ConnectionTokenHolder = std::shared_ptr<PersistentConnectionToken>;

} // namespace ArkelioNative::Network

namespace Solvik::Network {

using Bytes = std::vector<unsigned char>;

// The body of one form request. Parameters are appended as given: callers
// encode the values themselves.
class ARKELIO_API HtmlPostRequest
{
public:
    void AddParameter(const std::string& name, const std::string& value);
    void SetRequestRaw(const Bytes& bytes);
    // Empty for an empty text, else the text's bytes and one zero byte.
    static Bytes FromStringToVector(const std::string& text);
    void TransformInCharArray();
    void GetUTF8EncodedData(Bytes* out);

    const std::string& GetBody() const { return body; }
    void SetFirstParameter(bool first) { firstParameter = first; }

private:
    bool firstParameter = true;
    Bytes raw;
    std::string body;
};

class ARKELIO_API ITransferProgessBase
{
public:
    virtual ~ITransferProgessBase() = default;
    virtual void OnTransfer(int first, int second) = 0;
};

// A web request in the classic shape: set it up, write the body, read the
// answer. The exchange happens when the answer is read.
class ARKELIO_API WebRequest
{
public:
    virtual ~WebRequest() = default;
    virtual void SetProgressCallback(ITransferProgessBase* callback) = 0;
    virtual void SetMethod(const std::string& method) = 0;
    virtual void SetUserAgent(const std::string& agent) = 0;
    virtual void SetContentLength(int length) = 0;
    virtual void SetContentType(const std::string& type) = 0;
    virtual void SetKeepAlive(bool keepAlive) = 0;
    virtual void SetUnsafeAuthenticatedConnectionSharing(bool share) = 0;
    virtual void SetTimeout(int milliseconds) = 0;
    virtual void SetSendChunked(bool chunked) = 0;
    virtual void WriteData(const unsigned char* bytes, std::int64_t length) = 0;
    virtual void WriteDataOver() = 0;
    virtual void Abort() = 0;
    virtual void SetPersistentConnectionTokenRef(ArkelioNative::Network::ConnectionTokenHolder* holder) = 0;
    virtual std::string ReadResponse() = 0;

    // A new MacWebRequest for `url`; the caller owns it.
    static WebRequest* Create(const std::string& url);
};

// A plain GET download, offered to the host.
class ARKELIO_API WebClient
{
public:
    virtual ~WebClient() = default;
    virtual void CancelAsync() = 0;
    virtual void DownloadData(const std::string& url) = 0;

    static WebClient* Create();
};

} // namespace Solvik::Network
