#include "SyncCrypto.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl::sync::crypto {

namespace {

constexpr unsigned char kMagic[8] = { 'V', 'L', 'S', 'Y', 0x01, 0x00, 0x00, 0x00 };
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kHeaderBytes = int(sizeof(kMagic)) + kNonceBytes;
constexpr int kSaltBytes = 16;
constexpr qint64 kChunk = qint64(1) << 20;
// Binds a sealed key to its use.
const QByteArray kKeyContext = QByteArrayLiteral("vlSync data key");

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Holds a derived key and wipes it when done.
struct Secret {
    std::array<unsigned char, DataKey::kBytes> bytes{};
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

const unsigned char* u(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
unsigned char* u(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

Cipher start(const unsigned char* key, const unsigned char* nonce, bool encrypting)
{
    Cipher context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const int ok = encrypting ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce)
                              : EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce);
    return ok == 1 ? std::move(context) : Cipher();
}

bool addAssociated(EVP_CIPHER_CTX* context, const QByteArray& data, bool encrypting)
{
    int ignored = 0;
    return data.isEmpty()
        || (encrypting ? EVP_EncryptUpdate(context, nullptr, &ignored, u(data), int(data.size()))
                       : EVP_DecryptUpdate(context, nullptr, &ignored, u(data), int(data.size())))
        == 1;
}

bool fillRandom(unsigned char* out, int size) { return RAND_bytes(out, size) == 1; }

bool derive(const QString& pin, const QByteArray& salt, int iterations, unsigned char* out, int size)
{
    QByteArray text = pin.toUtf8();
    const int ok = PKCS5_PBKDF2_HMAC(
        text.constData(), int(text.size()), u(salt), int(salt.size()), iterations, EVP_sha256(), size, out);
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    return ok == 1;
}

Outcome writeFailure(const QSaveFile& out)
{
    return out.error() == QFileDevice::ResourceError ? Outcome::DiskFull : Outcome::Failed;
}

bool writeAll(QSaveFile& out, const unsigned char* data, qint64 size)
{
    return out.write(reinterpret_cast<const char*>(data), size) == size;
}

} // namespace

DataKey::~DataKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }

std::shared_ptr<const DataKey> DataKey::random()
{
    auto key = std::make_shared<DataKey>();
    if (!fillRandom(key->bytes(), kBytes))
        return {};
    return key;
}

QString randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    if (!fillRandom(u(random), bytes))
        return {};
    return QString::fromLatin1(random.toHex());
}

QString pinHash(const QString& pin, const QString& saltHex, int iterations)
{
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    QByteArray hash(DataKey::kBytes, '\0');
    if (salt.isEmpty() || iterations <= 0 || !derive(pin, salt, iterations, u(hash), int(hash.size())))
        return {};
    return QString::fromLatin1(hash.toHex());
}

bool sameText(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

std::optional<SealedKey> seal(const DataKey& key, const QString& pin)
{
    QByteArray salt(kSaltBytes, '\0');
    QByteArray out(kNonceBytes + DataKey::kBytes + kTagBytes, '\0');
    unsigned char* bytes = u(out);
    Secret wrapping;
    if (!fillRandom(u(salt), kSaltBytes) || !fillRandom(bytes, kNonceBytes)
        || !derive(pin, salt, kIterations, wrapping.bytes.data(), DataKey::kBytes))
        return std::nullopt;
    Cipher context = start(wrapping.bytes.data(), bytes, true);
    int size = 0;
    if (!context || !addAssociated(context.get(), kKeyContext, true)
        || EVP_EncryptUpdate(context.get(), bytes + kNonceBytes, &size, key.bytes(), DataKey::kBytes) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes + kNonceBytes + size, &size) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + DataKey::kBytes)
            != 1)
        return std::nullopt;
    return SealedKey{ QString::fromLatin1(salt.toHex()), kIterations, QString::fromLatin1(out.toHex()) };
}

Key open(const SealedKey& sealed, const QString& pin)
{
    const QByteArray salt = QByteArray::fromHex(sealed.salt.toLatin1());
    QByteArray in = QByteArray::fromHex(sealed.sealed.toLatin1());
    if (salt.isEmpty() || sealed.iterations <= 0 || in.size() != kNonceBytes + DataKey::kBytes + kTagBytes)
        return {};
    Secret wrapping;
    if (!derive(pin, salt, sealed.iterations, wrapping.bytes.data(), DataKey::kBytes))
        return {};
    unsigned char* bytes = u(in);
    Cipher context = start(wrapping.bytes.data(), bytes, false);
    auto key = std::make_shared<DataKey>();
    int size = 0;
    const bool opened = context && addAssociated(context.get(), kKeyContext, false)
        && EVP_DecryptUpdate(context.get(), key->bytes(), &size, bytes + kNonceBytes, DataKey::kBytes) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes + kNonceBytes + DataKey::kBytes)
            == 1
        && EVP_DecryptFinal_ex(context.get(), key->bytes() + size, &size) == 1;
    return opened ? key : Key();
}

Outcome encryptFile(
    const QString& source, const QString& copy, const DataKey& key, const QString& name, const std::atomic_bool& stop)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Outcome::Failed;
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        return writeFailure(out);
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof(kMagic));
    if (!fillRandom(u(header) + sizeof(kMagic), kNonceBytes))
        return Outcome::Failed;
    Cipher context = start(key.bytes(), u(header) + sizeof(kMagic), true);
    if (!context || !addAssociated(context.get(), header, true) || !addAssociated(context.get(), name.toUtf8(), true))
        return Outcome::Failed;
    if (!writeAll(out, u(header), kHeaderBytes))
        return writeFailure(out);
    // Small files are the many: their buffers are no larger than they are.
    const qint64 chunk = std::clamp<qint64>(in.size(), 1, kChunk);
    std::vector<unsigned char> plain(static_cast<size_t>(chunk));
    std::vector<unsigned char> sealed(size_t(chunk) + kTagBytes);
    for (;;) {
        if (stop.load())
            return Outcome::Stopped;
        const qint64 read = in.read(reinterpret_cast<char*>(plain.data()), chunk);
        if (read < 0)
            return Outcome::Failed;
        if (read == 0)
            break;
        int size = 0;
        if (EVP_EncryptUpdate(context.get(), sealed.data(), &size, plain.data(), int(read)) != 1)
            return Outcome::Failed;
        if (!writeAll(out, sealed.data(), size))
            return writeFailure(out);
    }
    int size = 0;
    unsigned char tag[kTagBytes];
    if (EVP_EncryptFinal_ex(context.get(), sealed.data(), &size) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return Outcome::Failed;
    if (!writeAll(out, sealed.data(), size) || !writeAll(out, tag, kTagBytes) || !out.commit())
        return writeFailure(out);
    return Outcome::Done;
}

Outcome decryptFile(
    const QString& copy, const QString& target, const DataKey& key, const QString& name, const std::atomic_bool& stop)
{
    QFile in(copy);
    if (!in.open(QIODevice::ReadOnly))
        return Outcome::Failed;
    const qint64 total = in.size();
    QByteArray header = in.read(kHeaderBytes);
    if (total < kHeaderBytes + kTagBytes || header.size() != kHeaderBytes
        || std::memcmp(header.constData(), kMagic, sizeof(kMagic)) != 0)
        return Outcome::Damaged;
    Cipher context = start(key.bytes(), u(header) + sizeof(kMagic), false);
    if (!context || !addAssociated(context.get(), header, false) || !addAssociated(context.get(), name.toUtf8(), false))
        return Outcome::Failed;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return writeFailure(out);
    qint64 left = total - kHeaderBytes - kTagBytes;
    const qint64 chunk = std::clamp<qint64>(left, 1, kChunk);
    std::vector<unsigned char> sealed(static_cast<size_t>(chunk));
    std::vector<unsigned char> plain(size_t(chunk) + kTagBytes);
    while (left > 0) {
        if (stop.load())
            return Outcome::Stopped;
        const qint64 step = std::min(left, chunk);
        if (in.read(reinterpret_cast<char*>(sealed.data()), step) != step)
            return Outcome::Failed;
        left -= step;
        int size = 0;
        if (EVP_DecryptUpdate(context.get(), plain.data(), &size, sealed.data(), int(step)) != 1)
            return Outcome::Failed;
        if (!writeAll(out, plain.data(), size))
            return writeFailure(out);
    }
    QByteArray tag = in.read(kTagBytes);
    int size = 0;
    if (tag.size() != kTagBytes || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, u(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), plain.data(), &size) != 1)
        return Outcome::Damaged;
    if (!out.commit())
        return writeFailure(out);
    return Outcome::Done;
}

bool isEncryptedCopy(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        && file.read(sizeof(kMagic)) == QByteArray::fromRawData(reinterpret_cast<const char*>(kMagic), sizeof(kMagic));
}

} // namespace vl::sync::crypto
