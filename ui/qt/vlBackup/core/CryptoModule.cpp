/*
 * Encrypts a command line with AES-128 through OpenSSL's EVP interface and writes the result as
 * hexadecimal text. EncodeAES needs a key of at least 16 bytes stored by SetcKey beforehand and
 * returns false without one. encryptHandOver runs the whole path on a module of its own, from
 * UTF-8 bytes to upper-case hex.
 */
#include "core/CryptoModule.h"

#include "vlSettings.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace vl::core {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

} // namespace

CryptoModule::CryptoModule() = default;

CryptoModule::~CryptoModule() = default;

void CryptoModule::SetcKey(const unsigned char* key, int length)
{
    // The old key goes first, so a null or empty key leaves the module with none and EncodeAES
    // refuses.
    m_key.reset();
    m_keyLength = 0;
    if (!key || length <= 0)
        return;
    m_key = std::make_unique<unsigned char[]>(size_t(length));
    std::memcpy(m_key.get(), key, size_t(length));
    m_keyLength = length;
}

bool CryptoModule::EncodeAES(unsigned char* in, int inLength, unsigned char* out, int* outLength)
{
    if (!in || !out || !outLength || inLength < 0)
        return false;
    // A key shorter than one AES-128 key would be read past its end.
    if (!m_key || m_keyLength < kKeyLength)
        return false;

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, m_key.get(), nullptr) != 1)
        return false;
    // The loop fills up with zeros itself and never calls the final step, so OpenSSL's own padding
    // is turned off.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);

    // Rounds up to whole blocks: 20 bytes give (20 + 15) / 16 * 16 = 32, and 0 stays 0.
    const int rounded = (inLength + m_blockLength - 1) / m_blockLength * m_blockLength;
    for (int offset = 0; offset < inLength; offset += m_blockLength) {
        unsigned char block[kBlockLength] = {};
        // For 20 bytes the second round copies 4 and leaves the other 12 at zero.
        std::memcpy(block, in + offset, size_t(std::min(m_blockLength, inLength - offset)));
        int written = 0;
        if (EVP_EncryptUpdate(context.get(), out + offset, &written, block, kBlockLength) != 1
            || written != kBlockLength) {
            return false;
        }
    }
    *outLength = rounded;
    return true;
}

QString CryptoModule::encryptHandOver(const QString& commandLine, const QByteArray& key)
{
    QByteArray plain = commandLine.toUtf8();
    // Uses the same rounding as EncodeAES, which writes that many bytes without knowing the
    // buffer's size.
    QByteArray cipher((plain.size() + kBlockLength - 1) / kBlockLength * kBlockLength, '\0');
    CryptoModule module;
    module.SetcKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    int cipherLength = 0;
    if (!module.EncodeAES(reinterpret_cast<unsigned char*>(plain.data()), int(plain.size()),
            reinterpret_cast<unsigned char*>(cipher.data()), &cipherLength)) {
        return {};
    }
    return QString::fromLatin1(cipher.left(cipherLength).toHex().toUpper());
}

QByteArray CryptoModule::handOverKey()
{
    return QByteArray(reinterpret_cast<const char*>(settings::kHandOverKey), int(sizeof settings::kHandOverKey));
}

} // namespace vl::core
