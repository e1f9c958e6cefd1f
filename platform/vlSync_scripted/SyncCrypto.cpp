/*
 * Seals files and data keys with AES-256-GCM, and derives the key that wraps a data key from a PIN
 * with PBKDF2. A sealed copy is a header (magic and nonce), the encrypted bytes, then the tag; the
 * header and the copy's name are authenticated with it, so a copy opens only under the name it was
 * sealed for. Encrypting runs from a Source through encryptInto to either a Replacement, which
 * renames itself into place, or a StreamOut, whose descriptor belongs to the caller. Decrypting
 * hands plain bytes to a sink before the tag is checked at the end, so the output counts only once
 * Done is returned. A PassCipher::State carries the ciphers, drawn nonces and buffers from copy to
 * copy and has no lock, so it serves one copy at a time.
 */
#include "SyncCrypto.h"

#include "GuardedFile.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace vl::sync::crypto {

namespace {

// Checked by decryptInto and authenticated as part of the header: with other bytes here, copies
// already written would read as Damaged.
constexpr unsigned char kMagic[8] = { 'V', 'L', 'S', 'Y', 0x01, 0x00, 0x00, 0x00 };
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// 8 + 12 = 20 bytes. With the tag, the smallest copy, that of an empty file, is 36 bytes.
constexpr int kHeaderBytes = int(sizeof(kMagic)) + kNonceBytes;
constexpr int kSaltBytes = 16;
// Bounds the buffers and the work done between two looks at the stop flag. It is not recorded in a
// copy and GCM gives the same bytes however they are split, so a change leaves old copies
// readable.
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
    // OPENSSL_cleanse, since a plain memset of memory about to go may be left out by the compiler.
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

const unsigned char* u(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
unsigned char* u(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

// Sets the cipher, key and nonce at once; an empty Cipher means failure. No nonce length is set
// because 12 bytes is GCM's default, so kNonceBytes can't change alone.
Cipher start(const unsigned char* key, const unsigned char* nonce, bool encrypting)
{
    Cipher context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const int ok = encrypting ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce)
                              : EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce);
    return ok == 1 ? std::move(context) : Cipher();
}

// A null output buffer makes the data associated: authenticated but not encrypted. It has to come
// before the first encrypted byte, and in the same order on both sides. Several calls count as one
// run of bytes with no mark between them; header and name can't be confused because the header's
// length is fixed.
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
    // The UTF-8 copy of the PIN is wiped whether or not the derivation succeeded.
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    return ok == 1;
}

// Writes all of `data`, through interruptions; false with `error` set when a write fails.
bool writeWhole(int fd, const unsigned char* data, qint64 size, int& error)
{
    while (size > 0) {
        // A write may take less than it was given: of 100 bytes it may take 60, and the next turn
        // goes on at byte 60 with 40 left.
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            error = errno;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A used-up quota counts as a full disk; other errors are plain failures.
Outcome writeFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? Outcome::DiskFull : Outcome::Failed;
}

// A file read whole by its descriptor; closed when done.
class Source
{
public:
    // Only a regular file reached without following a link, and never a pipe
    // waited on.
    // `path` is taken in `folder` (AT_FDCWD: as it is).
    Source(int folder, const std::filesystem::path& path)
        : m_fd(::openat(folder, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
        m_error = m_fd < 0 ? errno : 0;
        // Looks at the open descriptor rather than the path, so the file checked is the file read.
        if (m_fd >= 0 && (::fstat(m_fd, &m_info) != 0 || !S_ISREG(m_info.st_mode))) {
            m_error = S_ISDIR(m_info.st_mode) ? EISDIR : EINVAL;
            ::close(m_fd);
            // Marks the source as not open, which also keeps the destructor from closing the
            // descriptor a second time.
            m_fd = -1;
        }
    }
    ~Source()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // The size when the file was opened. encryptInto only sizes its buffers by it, while
    // decryptInto takes it as the length of the whole copy.
    [[nodiscard]] qint64 size() const { return qint64(m_info.st_size); }
    [[nodiscard]] const struct timespec& modified() const { return m_info.st_mtim; }
    // Why it could not be opened or read; 0 when it was.
    [[nodiscard]] int error() const { return m_error; }

    // Up to `size` bytes; fewer only at the end of the file, -1 on an error.
    qint64 read(unsigned char* into, qint64 size) const
    {
        // Gathers short reads, so that callers can take a count below `size` as the end of the
        // file.
        qint64 have = 0;
        while (have < size) {
            const ssize_t got = ::read(m_fd, into + have, size_t(size - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                m_error = errno;
                return -1;
            }
            if (got == 0)
                break;
            have += got;
        }
        return have;
    }

private:
    int m_fd = -1;
    mutable int m_error = 0;
    struct stat m_info {
    };
};

// A file written beside its target and renamed over it once whole: a link at
// the target is replaced, never written through; left unfinished, the
// temporary file goes and the target stays as it was.
class Replacement
{
public:
    // `target` is taken in `folder` (AT_FDCWD: as it is); the temporary file
    // is made in the same folder, through the same handle.
    Replacement(int folder, const std::filesystem::path& target, mode_t mode)
        : m_folder(folder)
        , m_target(target)
    {
        struct stat info {
        };
        // A folder can't be replaced by a file, so no temporary is made and m_error keeps its
        // initial EISDIR.
        if (::fstatat(folder, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            return;
        m_fd = folder == AT_FDCWD ? guarded::createTemporary(target, m_temporary, mode) : temporaryIn(folder, mode);
        m_error = m_fd < 0 ? errno : 0;
        // The mode asked for, whatever the umask said.
        if (m_fd >= 0 && ::fchmod(m_fd, mode) != 0)
            m_error = errno;
    }
    ~Replacement()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // After a successful commit the temporary's name is gone, and an empty name means none was
        // made; in both cases there is nothing to remove.
        if (!m_temporary.empty() && !m_committed)
            ::unlinkat(m_folder, m_temporary.c_str(), 0);
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] Outcome failure() const { return writeFailure(m_error); }
    [[nodiscard]] int error() const { return m_error; }

    bool write(const unsigned char* data, qint64 size)
    {
        return writeWhole(m_fd, data, size, m_error);
    }

    bool commit(const struct timespec& modified)
    {
        // Leaves the access time alone and gives the file its source's modification time.
        const struct timespec times[2] = { { 0, UTIME_OMIT }, modified };
        // The data is flushed before the rename below. The other way round, a power cut could
        // leave the target's name on a file whose contents never reached the disk.
        const bool written = ::futimens(m_fd, times) == 0 && ::fsync(m_fd) == 0;
        // Kept now, because the close below may overwrite errno.
        const int error = errno;
        // The descriptor is given up even when close fails, so the destructor doesn't close it
        // again.
        const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
        if (!written || !closed || ::renameat(m_folder, m_temporary.c_str(), m_folder, m_target.c_str()) != 0) {
            // If the times or the flush failed, the saved error tells why; otherwise errno is from
            // the close or the rename, whichever stopped the condition.
            m_error = !written ? error : errno;
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    int temporaryIn(int folder, mode_t mode)
    {
        // Five random bytes make ten hex digits, as in ".vltmp-" and ten more characters. Only a
        // name already taken leads to another try; another error ends the search at once.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString suffix = randomHex(5);
            if (suffix.isEmpty())
                break;
            m_temporary = ".vltmp-" + suffix.toStdString();
            // O_EXCL refuses any existing name, a link included, so the file opened is one made
            // here.
            const int fd = ::openat(
                folder, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0 || errno != EEXIST) {
                // Nothing was made under this name, so it is forgotten lest the destructor unlink
                // someone else's file.
                if (fd < 0)
                    m_temporary.clear();
                return fd;
            }
        }
        m_temporary.clear();
        errno = EEXIST;
        return -1;
    }

    int m_folder = AT_FDCWD;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
    // What is reported when the constructor returns early because the target is a folder.
    int m_error = EISDIR;
    bool m_committed = false;
};

// An open file the caller made, written from its start; the caller makes it
// durable and puts it in place with others of its batch. Small pieces are
// gathered, so a small file is one write.
class StreamOut
{
public:
    explicit StreamOut(int fd)
        : m_fd(fd)
    { }

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] Outcome failure() const { return writeFailure(m_error); }
    [[nodiscard]] int error() const { return m_error; }

    bool write(const unsigned char* data, qint64 size)
    {
        // Flushes what is gathered before a piece that would not fit, which also keeps the order
        // when a large piece bypasses the buffer. For a 1000-byte file, header, data and tag (20 +
        // 1000 + 16) stay gathered and go out as one write of 1036 bytes at commit.
        if (m_gathered.size() + size > kGathered && !flush())
            return false;
        if (size >= kGathered)
            return writeAll(data, size);
        m_gathered.append(reinterpret_cast<const char*>(data), size);
        return true;
    }

    // Must be called for the last gathered bytes to reach the file: the destructor doesn't write
    // them. The times are set after the flush, since a later write would move the modification
    // time. The descriptor is neither flushed to disk nor closed here.
    bool commit(const struct timespec& modified)
    {
        if (!flush())
            return false;
        const struct timespec times[2] = { { 0, UTIME_OMIT }, modified };
        if (::futimens(m_fd, times) != 0) {
            m_error = errno;
            return false;
        }
        return true;
    }

private:
    static constexpr qint64 kGathered = 64 * 1024;

    bool flush()
    {
        const bool written = writeAll(reinterpret_cast<const unsigned char*>(m_gathered.constData()), m_gathered.size());
        // Emptied even after a failed write, so a stream that failed once can't be carried on.
        m_gathered.clear();
        return written;
    }

    bool writeAll(const unsigned char* data, qint64 size)
    {
        return writeWhole(m_fd, data, size, m_error);
    }

    int m_fd = -1;
    // Stands until a write fails, so that a descriptor below 0 is reported as EBADF.
    int m_error = EBADF;
    QByteArray m_gathered;
};

using Sink = std::function<bool(const unsigned char* data, qint64 size)>;

} // namespace

// Holds the key by reference, so the DataKey must outlive it. Encrypting and decrypting have a
// context each, so a pass can turn from one to the other without keying again.
struct PassCipher::State {
    explicit State(const DataKey& key)
        : key(key)
    { }

    // The cipher of one copy: keyed once for the pass, given each copy's nonce.
    EVP_CIPHER_CTX* begin(bool encrypt, const unsigned char* nonce)
    {
        Cipher& context = encrypt ? encrypting : decrypting;
        if (!context) {
            context = start(key.bytes(), nonce, encrypt);
            return context.get();
        }
        // Null for cipher and key keeps those already set; only the nonce changes, and the
        // authentication starts afresh for the new copy.
        const int ok = encrypt ? EVP_EncryptInit_ex(context.get(), nullptr, nullptr, nullptr, nonce)
                               : EVP_DecryptInit_ex(context.get(), nullptr, nullptr, nullptr, nonce);
        // A context that failed is dropped, so this call returns null and the next copy starts
        // again from the key.
        if (ok != 1)
            context.reset();
        return context.get();
    }

    // Gives each drawn nonce out once, since a nonce repeated under the same key breaks GCM. They
    // are drawn 64 at a time (768 bytes), so the 65th call draws again. When drawing fails, `used`
    // stays at the end and the next call tries anew.
    bool nextNonce(unsigned char* out)
    {
        if (used == kDrawn) {
            if (!fillRandom(nonces.data(), int(nonces.size())))
                return false;
            used = 0;
        }
        std::memcpy(out, nonces.data() + std::size_t(used) * kNonceBytes, kNonceBytes);
        OPENSSL_cleanse(nonces.data() + std::size_t(used) * kNonceBytes, kNonceBytes);
        ++used;
        return true;
    }

    static constexpr int kDrawn = 64;
    const DataKey& key;
    Cipher encrypting;
    Cipher decrypting;
    std::array<unsigned char, std::size_t(kNonceBytes) * kDrawn> nonces{};
    // Starts as if all were used, so the first call draws.
    int used = kDrawn;
    // Buffers kept from one copy to the next.
    std::vector<unsigned char> plain;
    std::vector<unsigned char> sealed;
};

namespace {

// Decrypts an open copy into `sink`; Done only when the whole copy is
// authentic for `name` under `key`.
Outcome decryptInto(const Source& in, PassCipher::State& cipher, const std::string& name,
    const std::atomic_bool& stop, const Sink& sink, bool& sinkFailed)
{
    const qint64 total = in.size();
    QByteArray header(kHeaderBytes, '\0');
    // Too short for a header and a tag, which even an empty file's copy has.
    if (total < kHeaderBytes + kTagBytes)
        return Outcome::Damaged;
    const qint64 read = in.read(u(header), kHeaderBytes);
    if (read < 0)
        return Outcome::Failed; // unread is not damaged: the caller says why
    if (read != kHeaderBytes || std::memcmp(header.constData(), kMagic, sizeof(kMagic)) != 0)
        return Outcome::Damaged;
    // The nonce follows the 8 magic bytes in the header.
    EVP_CIPHER_CTX* context = cipher.begin(false, u(header) + sizeof(kMagic));
    if (!context || !addAssociated(context, header, false)
        || !addAssociated(context, QByteArray::fromRawData(name.data(), qsizetype(name.size())), false))
        return Outcome::Failed;
    // For a copy of 1036 bytes, 1036 - 20 - 16 = 1000 encrypted bytes remain, read in one step.
    qint64 left = total - kHeaderBytes - kTagBytes;
    // At least 1, so that an empty file still gets buffers that aren't empty.
    const qint64 chunk = std::clamp<qint64>(left, 1, kChunk);
    std::vector<unsigned char>& sealed = cipher.sealed;
    std::vector<unsigned char>& plain = cipher.plain;
    // The buffers only grow, so a small copy after a large one allocates nothing.
    sealed.resize(std::max(sealed.size(), std::size_t(chunk)));
    plain.resize(std::max(plain.size(), std::size_t(chunk) + kTagBytes));
    while (left > 0) {
        if (stop.load())
            return Outcome::Stopped;
        const qint64 step = std::min(left, chunk);
        // A short read means an error or a file that shrank since it was opened; neither is judged
        // as damage.
        if (in.read(sealed.data(), step) != step)
            return Outcome::Failed;
        left -= step;
        int size = 0;
        if (EVP_DecryptUpdate(context, plain.data(), &size, sealed.data(), int(step)) != 1)
            return Outcome::Failed;
        if (!sink(plain.data(), size)) {
            // Tells the caller to take the reason from the output, not from the source.
            sinkFailed = true;
            return Outcome::Failed;
        }
    }
    unsigned char tag[kTagBytes];
    int size = 0;
    const qint64 tagRead = in.read(tag, kTagBytes);
    if (tagRead < 0)
        return Outcome::Failed;
    // The tag has to be set before the final call, which compares it. A wrong key, another name
    // and altered bytes all fail here alike, and all give Damaged.
    if (tagRead != kTagBytes
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1
        || EVP_DecryptFinal_ex(context, plain.data(), &size) != 1)
        return Outcome::Damaged;
    return Outcome::Done;
}

} // namespace

// Errors that speak of the machine or of permissions at the moment, not of the file's contents.
// decryptTo reports these as Failed and other errors on opening, such as ENOENT or ELOOP, as
// Damaged.
bool isComputersReason(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EACCES:
    case EPERM:
    case EIO:
    case EINTR:
    case EAGAIN: return true;
    default: return false;
    }
}

DataKey::~DataKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }

// Null when no random bytes could be had, never a key left partly filled.
std::shared_ptr<const DataKey> DataKey::random()
{
    auto key = std::make_shared<DataKey>();
    if (!fillRandom(key->bytes(), kBytes))
        return {};
    return key;
}

// Two digits for each byte; empty when the random source fails, which callers have to check.
QString randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    if (!fillRandom(u(random), bytes))
        return {};
    return QString::fromLatin1(random.toHex());
}

// Empty when the salt decodes to nothing, the round count is refused or the derivation fails, so
// an empty result is never a hash.
QString pinHash(const QString& pin, const QString& saltHex, int iterations)
{
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    QByteArray hash(DataKey::kBytes, '\0');
    if (salt.isEmpty() || !isRoundCount(iterations) || !derive(pin, salt, iterations, u(hash), int(hash.size())))
        return {};
    return QString::fromLatin1(hash.toHex());
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing doesn't tell how
// much of a text matched. Lengths are compared first, as it needs equal ones.
bool sameText(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

// Wraps the data key under a key derived from the PIN. The sealed bytes are the nonce, the
// encrypted key and the tag, in that order, written as hex. Salt and nonce are new each time, so
// sealing the same key twice gives different text.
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
    // The round count goes with the key, so a later change of kIterations doesn't keep this one
    // from being opened.
    return SealedKey{ QString::fromLatin1(salt.toHex()), kIterations, QString::fromLatin1(out.toHex()) };
}

// The reverse of seal. Null for a wrong PIN, altered bytes or a malformed record, without telling
// which.
Key open(const SealedKey& sealed, const QString& pin)
{
    const QByteArray salt = QByteArray::fromHex(sealed.salt.toLatin1());
    QByteArray in = QByteArray::fromHex(sealed.sealed.toLatin1());
    // The exact length is checked before the fixed offsets below are used, and the round count
    // before any time is spent deriving.
    if (salt.isEmpty() || !isRoundCount(sealed.iterations) || in.size() != kNonceBytes + DataKey::kBytes + kTagBytes)
        return {};
    Secret wrapping;
    if (!derive(pin, salt, sealed.iterations, wrapping.bytes.data(), DataKey::kBytes))
        return {};
    unsigned char* bytes = u(in);
    Cipher context = start(wrapping.bytes.data(), bytes, false);
    // Filled before the tag is checked, so it is handed out only if `opened`; otherwise it is
    // dropped here and its destructor wipes it.
    auto key = std::make_shared<DataKey>();
    int size = 0;
    const bool opened = context && addAssociated(context.get(), kKeyContext, false)
        && EVP_DecryptUpdate(context.get(), key->bytes(), &size, bytes + kNonceBytes, DataKey::kBytes) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes + kNonceBytes + DataKey::kBytes)
            == 1
        && EVP_DecryptFinal_ex(context.get(), key->bytes() + size, &size) == 1;
    return opened ? key : Key();
}

namespace {

// Out is a Replacement or a StreamOut. Any return but Done comes without a successful commit: a
// Replacement then leaves its target as it was, while what a StreamOut wrote is left for the
// caller to throw away.
template <typename Out>
Outcome encryptInto(const Source& in, Out& out, PassCipher::State& cipher, const std::string& name,
    const std::atomic_bool& stop)
{
    if (!in.isOpen())
        return Outcome::Failed;
    if (!out.isOpen())
        return out.failure();
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof(kMagic));
    // The nonce goes straight into the header, which is written in the clear because decrypting
    // needs it first.
    if (!cipher.nextNonce(u(header) + sizeof(kMagic)))
        return Outcome::Failed;
    EVP_CIPHER_CTX* context = cipher.begin(true, u(header) + sizeof(kMagic));
    if (!context || !addAssociated(context, header, true)
        || !addAssociated(context, QByteArray::fromRawData(name.data(), qsizetype(name.size())), true))
        return Outcome::Failed;
    if (!out.write(u(header), kHeaderBytes))
        return out.failure();
    // Small files are the many: their buffers are no larger than they are.
    const qint64 chunk = std::clamp<qint64>(in.size(), 1, kChunk);
    std::vector<unsigned char>& plain = cipher.plain;
    std::vector<unsigned char>& sealed = cipher.sealed;
    plain.resize(std::max(plain.size(), std::size_t(chunk)));
    sealed.resize(std::max(sealed.size(), std::size_t(chunk) + kTagBytes));
    // Reads to the end of the file rather than to the size seen at opening, so a file that grew
    // meanwhile is still sealed up to the end found here.
    for (;;) {
        if (stop.load())
            return Outcome::Stopped;
        const qint64 read = in.read(plain.data(), chunk);
        if (read < 0)
            return Outcome::Failed;
        if (read == 0)
            break;
        int size = 0;
        if (EVP_EncryptUpdate(context, sealed.data(), &size, plain.data(), int(read)) != 1)
            return Outcome::Failed;
        if (!out.write(sealed.data(), size))
            return out.failure();
    }
    int size = 0;
    unsigned char tag[kTagBytes];
    if (EVP_EncryptFinal_ex(context, sealed.data(), &size) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return Outcome::Failed;
    // GCM holds no bytes back, so the final step adds none and the tag directly follows the data.
    // The commit comes last and passes on the source's modification time, which decryptTo later
    // gives back.
    if (!out.write(sealed.data(), size) || !out.write(tag, kTagBytes) || !out.commit(in.modified()))
        return out.failure();
    return Outcome::Done;
}

// Decrypts the whole copy and throws the plain bytes away, as only the tag at the end proves it;
// the cost is that of reading the full file.
bool opens(const Source& in, const DataKey& key, const std::string& name)
{
    const std::atomic_bool never{ false };
    bool unused = false;
    PassCipher::State cipher(key);
    return in.isOpen()
        && decryptInto(in, cipher, name, never, [](const unsigned char*, qint64) { return true; }, unused)
        == Outcome::Done;
}

} // namespace

PassCipher::PassCipher(const DataKey& key)
    : m_state(std::make_unique<State>(key))
{ }

// Defined here because State is complete only in this file, and unique_ptr needs that to delete
// it.
PassCipher::~PassCipher() = default;

Outcome PassCipher::encryptTo(
    int folder, const std::string& file, int out, const std::string& name, const std::atomic_bool& stop, int* error)
{
    const Source in(folder, file);
    StreamOut to(out);
    const Outcome outcome = encryptInto(in, to, *m_state, name, stop);
    // The source's error goes before the output's. A stop is not an error and gives 0.
    if (error)
        *error = outcome == Outcome::Done || outcome == Outcome::Stopped ? 0 : in.error() ? in.error() : to.error();
    return outcome;
}

Outcome PassCipher::decryptTo(
    int folder, const std::string& file, int out, const std::string& name, const std::atomic_bool& stop, int* error)
{
    int unused = 0;
    int& why = error ? *error : unused;
    why = 0;
    const Source in(folder, file);
    if (!in.isOpen()) {
        // The file itself is at fault, for example missing, a link or a folder; `why` stays 0.
        if (!isComputersReason(in.error()))
            return Outcome::Damaged;
        why = in.error();
        return Outcome::Failed;
    }
    StreamOut to(out);
    bool written = false;
    const Outcome outcome = decryptInto(
        in, *m_state, name, stop, [&to](const unsigned char* data, qint64 size) { return to.write(data, size); },
        written);
    // Set when the sink failed, despite its name. The reason is then the output's, and may be a
    // full disk.
    if (written) {
        why = to.error();
        return to.failure();
    }
    // `why` is 0 here unless reading the source failed, as for a copy that is damaged or a stop.
    if (outcome != Outcome::Done) {
        why = in.error();
        return outcome;
    }
    // Reached only once the tag has matched. Plain bytes still gathered go out now; those of a
    // larger file were partly written before, so the caller must drop the output on any other
    // outcome.
    if (!to.commit(in.modified())) {
        why = to.error();
        return to.failure();
    }
    return Outcome::Done;
}

// Sets up the key for this one copy; a caller with many keeps one PassCipher instead. A relative
// `source` is taken from the working folder.
Outcome encryptTo(const std::filesystem::path& source, int out, const DataKey& key, const std::string& name,
    const std::atomic_bool& stop, int* error)
{
    return PassCipher(key).encryptTo(AT_FDCWD, source.native(), out, name, stop, error);
}

Outcome decryptTo(int folder, const std::string& file, int out, const DataKey& key, const std::string& name,
    const std::atomic_bool& stop, int* error)
{
    return PassCipher(key).decryptTo(folder, file, out, name, stop, error);
}

// The source stays open and readable while the sealed copy is written to a temporary in the same
// folder; the rename at commit then replaces it. On a failure or a stop before that, the plain
// file stays and the temporary is removed.
Outcome encryptInPlace(
    int folder, const std::string& file, const DataKey& key, const std::string& name, const std::atomic_bool& stop)
{
    const Source in(folder, file);
    Replacement out(folder, file, 0644);
    PassCipher::State cipher(key);
    return encryptInto(in, out, cipher, name, stop);
}

// False also when the file can't be opened or read, so it doesn't by itself prove a wrong key.
bool opensUnder(int folder, const std::string& file, const DataKey& key, const std::string& name)
{
    return opens(Source(folder, file), key, name);
}

} // namespace vl::sync::crypto
