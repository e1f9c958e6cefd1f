/*
 * Accepts TLS connections one at a time on a background thread, reads one request from each, asks
 * the handler for a reply, records the request and then answers. The certificates come from a
 * process-wide authority, which also writes its public certificate to a file that clients can be
 * told to trust. A test builds the server with a handler, points its client at BaseDomain() and
 * later inspects Requests(). The destructor stops and joins the thread before it releases what
 * that thread uses.
 */
#pragma once

// A loopback HTTPS server for the web client's tests, with a certificate from
// a test authority made when the test program first needs it.

#include "TestSupport.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Host names under this domain resolve to loopback (libcurl's own rule for
// "localhost" names) and match the server certificate's wildcard.
constexpr const char* TestDomain = "arkelio.localhost";

struct TestRequest {
    // The second word of the request line, so a query string stays part of it.
    std::string path;
    // Everything before the blank line, including the request line itself.
    std::string headers;
    std::string body; // as received, including the trailing zero byte
};

// The field order matters to code that fills this by position, as the fixture does with status,
// body and stall.
struct TestResponse {
    int status = 200;
    std::string body;
    bool stall = false; // never answer, until the server stops
};

namespace testpki {

inline EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

// Without an issuer the certificate is self-signed: its own name becomes the issuer and its own
// key signs it. The caller owns the result.
inline X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    // A counter shared by all calls gives each certificate its own serial number, as certificates
    // from one issuer need.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from one hour ago until a day from now, which tolerates a small clock difference and
    // suits certificates made anew in each process.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    // X509_add_ext stores a copy, so the extension made here has to be freed each time.
    const auto add = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    };
    if (authority) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        // The wildcard covers exactly one label: apps.arkelio.localhost matches, while
        // arkelio.localhost and a.b.arkelio.localhost do not.
        add(NID_subject_alt_name, (std::string("DNS:*.") + TestDomain).c_str());
        add(NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

inline std::string Pem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

// A test authority and a server certificate it signed, made once per process.
struct Authority {
    Authority()
    {
        // The authority's key and certificate come first because the server certificate takes its
        // issuer name and signature from them.
        caKey = NewKey();
        ca = NewCertificate(caKey, "Arkelio Test Authority", nullptr, nullptr, true);
        serverKey = NewKey();
        server = NewCertificate(serverKey, "arkelio test server", ca, caKey, false);
        otherKey = NewKey();
        other = NewCertificate(otherKey, "Unknown Authority", nullptr, nullptr, true);
        // mkdtemp replaces the six X characters in place, so it needs a writable string rather
        // than a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-ca-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        caFile = folder + "/test-ca.pem";
        WriteWholeFile(caFile, Pem(ca));
        otherCaFile = folder + "/other-ca.pem";
        WriteWholeFile(otherCaFile, Pem(other));
    }
    static Authority& Instance()
    {
        // Built on the first call, once even if several threads arrive together, and destroyed
        // when the program exits, so the certificate files last for all tests.
        static Authority authority;
        return authority;
    }

    ~Authority()
    {
        // Errors go into this object because an exception must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    EVP_PKEY* caKey;
    X509* ca;
    EVP_PKEY* serverKey;
    X509* server;
    EVP_PKEY* otherKey;
    X509* other;
    std::string caFile;
    std::string otherCaFile; // an authority that signed nothing the server shows
};

} // namespace testpki

class TestHttpsServer
{
public:
    using Handler = std::function<TestResponse(const TestRequest&)>;

    explicit TestHttpsServer(Handler handler)
        : handler(std::move(handler))
    {
        auto& authority = testpki::Authority::Instance();
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, authority.server);
        SSL_CTX_use_PrivateKey(context, authority.serverKey);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port stays zero, which asks the system for a free one, so test programs running side
        // by side do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 16);
        // Reads back the address to learn which port was given; BaseDomain depends on it.
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last, because Serve uses the context and the listening socket at once.
        thread = std::thread([this] { Serve(); });
    }

    ~TestHttpsServer()
    {
        // The flag has to be set before the join, or Serve would not end. The socket and context
        // are released only after it, since the thread may use them until then.
        stopping = true;
        thread.join();
        ::close(listener);
        SSL_CTX_free(context);
    }

    // The base domain that reaches this server: the test domain and the port.
    std::string BaseDomain() const { return std::string(TestDomain) + ":" + std::to_string(port); }

    std::vector<TestRequest> Requests()
    {
        // Returns a copy made under the lock, because the server thread may be adding a request at
        // the same moment.
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    int port = 0;

private:
    void Serve()
    {
        // A client that gave up must not end the test program: writes fail instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask applies to this thread alone; the rest of the test program keeps its own
        // handling of the signal.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stopping) {
            pollfd waiting{ listener, POLLIN, 0 };
            // Waiting at most 50 ms lets the loop look at the stop flag regularly even when no
            // client connects.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0) {
                Handle(connection);
                ::close(connection);
            }
        }
    }

    void Handle(int connection)
    {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        // A client that rejects the certificate fails the handshake, so its connection reaches
        // neither the handler nor the recorded requests.
        if (SSL_accept(ssl) == 1) {
            TestRequest request;
            if (Read(ssl, request)) {
                // Called without the lock held and on the server thread, so a handler that shares
                // data with the test needs its own lock.
                const TestResponse response = handler(request);
                {
                    // Recorded before the reply or the stall, so a test can find the request as
                    // soon as its client has an answer, or while it is still waiting for one.
                    std::lock_guard<std::mutex> lock(mutex);
                    requests.push_back(request);
                }
                // Stalls until the server stops or the client hangs up.
                pollfd client{ connection, POLLIN, 0 };
                // Poll gives 0 as long as the client stays silent. Data or a closed connection
                // ends the wait, and the stop flag is seen within about 20 ms.
                while (response.stall && !stopping && ::poll(&client, 1, 20) == 0) { }
                // The exact length and the close header tell the client where the body ends and
                // that it must not reuse the connection.
                const std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nContent-Length: "
                    + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }

    // Returns false if the client closes or fails before the headers and the announced body are
    // complete; such a request is dropped.
    static bool Read(SSL* ssl, TestRequest& request)
    {
        std::string data;
        char buffer[4096];
        std::size_t headerEnd;
        // Searches all the text received so far each time, because the blank line may be split
        // between two reads.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        request.headers = data.substr(0, headerEnd);
        const std::size_t space = request.headers.find(' ');
        // In "POST /l/l.php HTTP/1.1" the spaces are at 4 and 13, so 13 - 4 - 1 = 8 characters are
        // taken from position 5, giving "/l/l.php".
        request.path = request.headers.substr(space + 1, request.headers.find(' ', space + 1) - space - 1);
        std::size_t length = 0;
        // The name with its colon and space is 16 characters long, which is the offset added
        // below. The match is case-sensitive, and without the field the length stays 0.
        const std::size_t field = request.headers.find("Content-Length: ");
        if (field != std::string::npos)
            length = std::stoul(request.headers.substr(field + 16));
        // The read that completed the headers may already hold part of the body, so that part is
        // kept and the loop fetches only the rest.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < length) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    Handler handler;
    SSL_CTX* context = nullptr;
    int listener = -1;
    std::atomic<bool> stopping{ false };
    std::thread thread;
    std::mutex mutex;
    std::vector<TestRequest> requests;
};
