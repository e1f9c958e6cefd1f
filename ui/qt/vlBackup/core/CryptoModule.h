#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace vl::core {

// AES-128 (FIPS-197) in ECB mode with zero padding: the encryption of the
// command line handed to the sync executable, which decrypts with the same key.
class CryptoModule
{
public:
    static constexpr int kBlockLength = 16;
    static constexpr int kKeyLength = 16;

    CryptoModule();
    virtual ~CryptoModule();
    CryptoModule(const CryptoModule&) = delete;
    CryptoModule& operator=(const CryptoModule&) = delete;

    // Keeps a private copy of `length` bytes of `key`; only the first 16 are used.
    void SetcKey(const unsigned char* key, int length);

    // Encrypts `inLength` bytes of `in` into `out`, which holds at least
    // inLength rounded up to a multiple of 16 bytes; `*outLength` receives that
    // count. Refuses (false, nothing written) without buffers or a usable key.
    [[nodiscard]] bool EncodeAES(unsigned char* in, int inLength, unsigned char* out, int* outLength);

    // The hand-over form: UTF-8 of `commandLine`, encrypted with `key`, as
    // upper-case hexadecimal. Empty when it cannot be encrypted.
    [[nodiscard]] static QString encryptHandOver(const QString& commandLine, const QByteArray& key);

    // The key shared with the sync executable (a build setting).
    [[nodiscard]] static QByteArray handOverKey();

private:
    std::unique_ptr<unsigned char[]> m_key;
    int m_blockLength = kBlockLength;
    int m_keyLength = 0;
};

} // namespace vl::core
