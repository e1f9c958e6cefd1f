#include "FileCrypto.h"

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vl::engine::crypto {

namespace {

constexpr unsigned char kMagic[8] = { 'V', 'L', 'C', 'R', 0x01, 0x00, 0x00, 0x00 };
constexpr int kNonceBytes = 12;
constexpr int kSaltBytes = 16;
// Small enough for the buffer to stay in the processor's cache between the
// read, the cipher and the write.
constexpr size_t kChunk = 256u << 10;
// Binds a sealed key to its use.
const QByteArray kKeyContext = QByteArrayLiteral("vlBackup data key");

static_assert(sizeof(kMagic) + kNonceBytes == kHeaderBytes);

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Holds a derived key and wipes it when done.
struct Secret {
    std::array<unsigned char, DataKey::kBytes> bytes{};
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Looked up once: the implicit lookup of EVP_aes_256_gcm() on every file
// weighed on a backup of many small files.
const EVP_CIPHER* aesGcm()
{
    static const EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return fetched ? fetched : EVP_aes_256_gcm();
}

Cipher start(const unsigned char* key, const unsigned char* nonce, bool encrypting)
{
    Cipher context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const int ok = encrypting ? EVP_EncryptInit_ex(context.get(), aesGcm(), nullptr, key, nonce)
                              : EVP_DecryptInit_ex(context.get(), aesGcm(), nullptr, key, nonce);
    return ok == 1 ? std::move(context) : Cipher();
}

bool addAssociated(EVP_CIPHER_CTX* context, const unsigned char* data, int size, bool encrypting)
{
    int ignored = 0;
    return size == 0
        || (encrypting ? EVP_EncryptUpdate(context, nullptr, &ignored, data, size)
                       : EVP_DecryptUpdate(context, nullptr, &ignored, data, size))
        == 1;
}

bool fillRandom(unsigned char* out, int size) { return RAND_bytes(out, size) == 1; }

bool derive(const std::wstring& password, const QByteArray& salt, int iterations, Secret& out)
{
    QByteArray text = QString::fromStdWString(password).toUtf8();
    const int ok = PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations, EVP_sha256(),
        int(out.bytes.size()), out.bytes.data());
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    return ok == 1;
}

Outcome writeFailure(int error) { return error == ENOSPC || error == EDQUOT ? Outcome::DiskFull : Outcome::Failed; }

// 0 when all was written, else the error.
int writeAll(int fd, const unsigned char* data, size_t size)
{
    for (size_t written = 0; written < size;) {
        const ssize_t step = ::write(fd, data + written, size - written);
        if (step < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += size_t(step);
    }
    return 0;
}

// Reads exactly `size` bytes at `offset`; false on an error (errno set) or an
// early end (errno 0).
bool readAt(int fd, unsigned char* data, size_t size, off_t offset)
{
    for (size_t done = 0; done < size;) {
        const ssize_t step = ::pread(fd, data + done, size - done, offset + off_t(done));
        if (step < 0 && errno == EINTR)
            continue;
        if (step == 0)
            errno = 0; // an early end, no error
        if (step <= 0)
            return false;
        done += size_t(step);
    }
    return true;
}

// Bytes of a copy written before they are sent on to the disk.
constexpr off_t kWriteBehindBytes = off_t(8) << 20;
// Room for a chunk with a copy's header and tag.
constexpr size_t kBufferBytes = kChunk + size_t(kOverhead);

// One chunk buffer per thread, made once and not cleared: a backup of many
// small files would otherwise spend much of its time making buffers. The
// cipher works in place in it.
unsigned char* buffer()
{
    thread_local const std::unique_ptr<unsigned char[]> ours(new unsigned char[kBufferBytes]);
    return ours.get();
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

std::optional<SealedKey> seal(const DataKey& key, const std::wstring& password)
{
    QByteArray salt(kSaltBytes, '\0');
    unsigned char nonce[kNonceBytes];
    if (!fillRandom(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) || !fillRandom(nonce, kNonceBytes))
        return std::nullopt;
    Secret wrapping;
    if (!derive(password, salt, kKeyIterations, wrapping))
        return std::nullopt;
    Cipher context = start(wrapping.bytes.data(), nonce, true);
    QByteArray out(kNonceBytes + DataKey::kBytes + kTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(bytes, nonce, kNonceBytes);
    int size = 0;
    if (!context
        || !addAssociated(context.get(), reinterpret_cast<const unsigned char*>(kKeyContext.constData()),
            int(kKeyContext.size()), true)
        || EVP_EncryptUpdate(context.get(), bytes + kNonceBytes, &size, key.bytes(), DataKey::kBytes) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes + kNonceBytes + size, &size) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + DataKey::kBytes)
            != 1)
        return std::nullopt;
    return SealedKey{ salt.toHex().toStdString(), kKeyIterations, out.toHex().toStdString() };
}

Key open(const SealedKey& sealed, const std::wstring& password)
{
    const QByteArray salt = QByteArray::fromHex(QByteArray::fromStdString(sealed.salt));
    QByteArray in = QByteArray::fromHex(QByteArray::fromStdString(sealed.sealed));
    if (salt.isEmpty() || sealed.iterations <= 0 || in.size() != kNonceBytes + DataKey::kBytes + kTagBytes)
        return {};
    Secret wrapping;
    if (!derive(password, salt, sealed.iterations, wrapping))
        return {};
    auto* bytes = reinterpret_cast<unsigned char*>(in.data());
    Cipher context = start(wrapping.bytes.data(), bytes, false);
    auto key = std::make_shared<DataKey>();
    int size = 0;
    const bool opened = context
        && addAssociated(context.get(), reinterpret_cast<const unsigned char*>(kKeyContext.constData()),
            int(kKeyContext.size()), false)
        && EVP_DecryptUpdate(context.get(), key->bytes(), &size, bytes + kNonceBytes, DataKey::kBytes) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes + kNonceBytes + DataKey::kBytes)
            == 1
        && EVP_DecryptFinal_ex(context.get(), key->bytes() + size, &size) == 1;
    if (!opened)
        return {};
    return key;
}

namespace {

// Encrypts with `context`, set up now with `key`, or with the key it holds
// when `key` is null, under `nonce` (kNonceBytes, never used before with that key).
Outcome encryptWith(EVP_CIPHER_CTX* context, const unsigned char* key, const unsigned char* nonce, int in, int out,
    const QString& original, const std::atomic_bool& stop)
{
    unsigned char header[kHeaderBytes];
    std::memcpy(header, kMagic, sizeof(kMagic));
    std::memcpy(header + sizeof(kMagic), nonce, kNonceBytes);
    const QByteArray name = original.toUtf8();
    // Without a key the context keeps the one it was set up with; the nonce restarts it.
    if (!context || EVP_EncryptInit_ex(context, key ? aesGcm() : nullptr, nullptr, key, header + sizeof(kMagic)) != 1
        || !addAssociated(context, header, kHeaderBytes, true)
        || !addAssociated(context, reinterpret_cast<const unsigned char*>(name.constData()), int(name.size()), true))
        return Outcome::Failed;
    // What is not written yet: the header goes out with the first chunk and
    // the tag with the last, so a small file takes a single write.
    unsigned char* sealed = buffer();
    std::memcpy(sealed, header, kHeaderBytes);
    size_t pending = kHeaderBytes;
    // A short read comes at the end of the file: the rest goes in the same buffer.
    bool filled = true;
    // A large copy goes on its way to the disk while the rest is encrypted:
    // the batch's flush then finds little left to write.
    off_t written = 0;
    off_t sent = 0;
    for (;;) {
        if (stop.load())
            return Outcome::Stopped;
        const size_t room = kBufferBytes - kTagBytes - pending;
        if (room == 0 || (filled && room < kChunk)) {
            if (const int error = writeAll(out, sealed, pending))
                return writeFailure(error);
            written += off_t(pending);
            pending = 0;
            if (written - sent >= kWriteBehindBytes) {
                (void)::sync_file_range(out, sent, written - sent, SYNC_FILE_RANGE_WRITE);
                sent = written;
            }
        }
        const size_t wanted = std::min(kChunk, kBufferBytes - kTagBytes - pending);
        const ssize_t read = ::read(in, sealed + pending, wanted);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return Outcome::Unreadable;
        if (read == 0)
            break;
        filled = size_t(read) == wanted;
        int size = 0;
        if (EVP_EncryptUpdate(context, sealed + pending, &size, sealed + pending, int(read)) != 1)
            return Outcome::Failed;
        pending += size_t(size);
    }
    int size = 0;
    if (EVP_EncryptFinal_ex(context, sealed + pending, &size) != 1)
        return Outcome::Failed;
    pending += size_t(size);
    if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagBytes, sealed + pending) != 1)
        return Outcome::Failed;
    if (const int error = writeAll(out, sealed, pending + kTagBytes))
        return writeFailure(error);
    return Outcome::Done;
}

} // namespace

Outcome encrypt(int in, int out, const DataKey& key, const QString& original, const std::atomic_bool& stop)
{
    unsigned char nonce[kNonceBytes];
    if (!fillRandom(nonce, kNonceBytes))
        return Outcome::Failed;
    const Cipher context(EVP_CIPHER_CTX_new());
    return encryptWith(context.get(), key.bytes(), nonce, in, out, original, stop);
}

struct Sealer::Context {
    Cipher cipher;
    // Random nonces drawn many at once: one draw costs as much as a small file's encryption.
    static constexpr int kDrawn = 256;
    unsigned char nonces[kDrawn * kNonceBytes];
    int used = kDrawn;

    const unsigned char* nextNonce()
    {
        if (used == kDrawn) {
            if (!fillRandom(nonces, int(sizeof(nonces))))
                return nullptr;
            used = 0;
        }
        return nonces + kNonceBytes * used++;
    }
};

Sealer::Sealer(const DataKey& key)
    : m_context(std::make_unique<Context>())
{
    m_context->cipher.reset(EVP_CIPHER_CTX_new());
    if (m_context->cipher && EVP_EncryptInit_ex(m_context->cipher.get(), aesGcm(), nullptr, key.bytes(), nullptr) != 1)
        m_context->cipher.reset();
}

Sealer::~Sealer() = default;

Outcome Sealer::encrypt(int in, int out, const QString& original, const std::atomic_bool& stop)
{
    const unsigned char* nonce = m_context->nextNonce();
    if (!nonce)
        return Outcome::Failed;
    return encryptWith(m_context->cipher.get(), nullptr, nonce, in, out, original, stop);
}


Outcome decrypt(int in, int out, const DataKey& key, const QString& original, const std::atomic_bool* stop)
{
    struct stat info {
    };
    if (::fstat(in, &info) != 0)
        return Outcome::Unreadable;
    // One read takes a small copy whole (header, data and tag), a large one's first chunk.
    unsigned char* sealed = buffer();
    const off_t end = info.st_size - kTagBytes;
    const size_t first = size_t(std::min<off_t>(info.st_size, off_t(kBufferBytes)));
    if (info.st_size < kOverhead || !readAt(in, sealed, first, 0) || std::memcmp(sealed, kMagic, sizeof(kMagic)) != 0)
        return Outcome::Damaged;
    unsigned char header[kHeaderBytes];
    unsigned char tag[kTagBytes];
    std::memcpy(header, sealed, kHeaderBytes);
    if (off_t(first) == info.st_size)
        std::memcpy(tag, sealed + first - kTagBytes, kTagBytes);
    else if (!readAt(in, tag, kTagBytes, end))
        return Outcome::Damaged;
    const QByteArray name = original.toUtf8();
    Cipher context = start(key.bytes(), header + sizeof(kMagic), false);
    if (!context || !addAssociated(context.get(), header, kHeaderBytes, false)
        || !addAssociated(
            context.get(), reinterpret_cast<const unsigned char*>(name.constData()), int(name.size()), false))
        return Outcome::Failed;
    unsigned char* data = sealed + kHeaderBytes;
    size_t step = size_t(std::min<off_t>(off_t(first), end)) - kHeaderBytes;
    off_t offset = kHeaderBytes;
    for (;;) {
        int size = 0;
        if (step > 0 && EVP_DecryptUpdate(context.get(), data, &size, data, int(step)) != 1)
            return Outcome::Failed;
        if (const int error = writeAll(out, data, size_t(size)))
            return writeFailure(error);
        offset += off_t(step);
        if (offset >= end)
            break;
        if (stop && stop->load())
            return Outcome::Stopped;
        step = size_t(std::min<off_t>(end - offset, off_t(kChunk)));
        if (!readAt(in, sealed, step, offset))
            return errno ? Outcome::Unreadable : Outcome::Damaged; // an early end: cut short
        data = sealed;
    }
    int size = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1
        || EVP_DecryptFinal_ex(context.get(), sealed, &size) != 1)
        return Outcome::Damaged;
    return Outcome::Done;
}

bool isEncrypted(int fd)
{
    unsigned char start[sizeof(kMagic)];
    return readAt(fd, start, sizeof(start), 0) && std::memcmp(start, kMagic, sizeof(kMagic)) == 0;
}

long long overheadOf(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool encrypted = isEncrypted(fd);
    ::close(fd);
    return encrypted ? kOverhead : 0;
}

struct Digest::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
    ~Context() { EVP_MD_CTX_free(md); }
};

Digest::Digest()
    : m_context(std::make_unique<Context>())
{ }

Digest::~Digest() = default;

void Digest::add(const void* data, size_t size)
{
    m_context->ok = m_context->ok && (size == 0 || EVP_DigestUpdate(m_context->md, data, size) == 1);
}

QByteArray Digest::finish()
{
    QByteArray out(kBytes, '\0');
    unsigned int size = 0;
    if (!m_context->ok || EVP_DigestFinal_ex(m_context->md, reinterpret_cast<unsigned char*>(out.data()), &size) != 1
        || size != unsigned(kBytes))
        return {};
    m_context->ok = false;
    return out;
}

QByteArray digestOf(int fd)
{
    Digest digest;
    unsigned char* data = buffer();
    for (off_t offset = 0;;) {
        const ssize_t step = ::pread(fd, data, kChunk, offset);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return {};
        if (step == 0)
            return digest.finish();
        digest.add(data, size_t(step));
        offset += step;
    }
}

QByteArray authenticate(const DataKey& key, const QByteArray& purpose, const QByteArray& bytes)
{
    // A key of its own for each purpose: a tag made for one use is no tag for another.
    Secret derived;
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.bytes(), DataKey::kBytes, reinterpret_cast<const unsigned char*>(purpose.constData()),
            size_t(purpose.size()), derived.bytes.data(), &size)
        || size != derived.bytes.size())
        return {};
    QByteArray tag(EVP_MAX_MD_SIZE, '\0');
    if (!HMAC(EVP_sha256(), derived.bytes.data(), int(derived.bytes.size()),
            reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
            reinterpret_cast<unsigned char*>(tag.data()), &size))
        return {};
    tag.truncate(int(size));
    return tag;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace vl::engine::crypto
