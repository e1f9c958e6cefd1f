#pragma once

// Encrypted copies on the drive (AES-256-GCM through OpenSSL).
//
// A profile with a password has its own random 256-bit data key. On disk the
// key exists only sealed under a key derived from the password
// (PBKDF2-HMAC-SHA256, its own random salt), so a password change seals the
// same key anew and earlier copies stay readable; in memory it exists while
// the profile is open. One encrypted copy is
//   "VLCR" 0x01 0x00 0x00 0x00 | 12-byte random nonce | ciphertext | 16-byte tag
// the ciphertext as long as the file. The header and the original path are
// authenticated with it, so a copy that was damaged, altered or put in the
// place of another file's copy does not decrypt.

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

// No Qt header here: the engine's header, which names a member "emit", includes this one.
class QByteArray;
class QString;

namespace vl::engine::crypto {

inline constexpr int kHeaderBytes = 20;
inline constexpr int kTagBytes = 16;
// What an encrypted copy adds to the size of the file.
inline constexpr long long kOverhead = kHeaderBytes + kTagBytes;
// Derivation rounds for a newly sealed key; each sealed key records its own.
inline constexpr int kKeyIterations = 200000;

class DataKey
{
public:
    DataKey() = default;
    ~DataKey();
    DataKey(const DataKey&) = delete;
    DataKey& operator=(const DataKey&) = delete;

    // A new random key; null when no randomness was available.
    static std::shared_ptr<const DataKey> random();

    [[nodiscard]] const unsigned char* bytes() const { return m_bytes.data(); }
    unsigned char* bytes() { return m_bytes.data(); }
    static constexpr int kBytes = 32;

private:
    std::array<unsigned char, kBytes> m_bytes{};
};

using Key = std::shared_ptr<const DataKey>;

// A data key sealed under a password, as hex texts.
struct SealedKey {
    std::string salt;
    int iterations = 0;
    std::string sealed; // nonce, sealed key, tag
    [[nodiscard]] bool isNull() const { return sealed.empty(); }
};

std::optional<SealedKey> seal(const DataKey& key, const std::wstring& password);
// Null when the password does not open it or the sealed key is damaged.
Key open(const SealedKey& sealed, const std::wstring& password);

// Failed: `out` could not be written, DiskFull: it had no room, Unreadable:
// `in` could not be read; errno then says why.
enum class Outcome { Done, Stopped, Failed, DiskFull, Damaged, Unreadable };

// Encrypts the open file `in` into the open file `out` for the copy of `original`.
Outcome encrypt(int in, int out, const DataKey& key, const QString& original, const std::atomic_bool& stop);

// Encrypts file after file under one key, its cipher set up once: setting
// it up for each file weighed on a backup of many small files. One thread
// uses it at a time; it lives no longer than the key.
class Sealer
{
public:
    explicit Sealer(const DataKey& key);
    ~Sealer();
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;

    // As encrypt(), each copy under a fresh nonce.
    Outcome encrypt(int in, int out, const QString& original, const std::atomic_bool& stop);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
// Decrypts an encrypted copy of `original`. What was written to `out` is
// only good when the outcome is Done: the tag is checked at the end.
Outcome decrypt(int in, int out, const DataKey& key, const QString& original, const std::atomic_bool* stop);
// True when the open file starts as an encrypted copy.
bool isEncrypted(int fd);
// What encryption added to the copy at `path` (a native path): kOverhead
// when it starts as an encrypted copy, else 0. Never waits on a pipe.
long long overheadOf(const char* path);

// SHA-256 of what is fed to it: binds a plain copy to its content.
class Digest
{
public:
    Digest();
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void add(const void* data, size_t size);
    // The 32-byte digest; empty when hashing failed.
    QByteArray finish();

    static constexpr int kBytes = 32;

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The digest of the open file's content from its start; empty on a read error.
QByteArray digestOf(int fd);
// A tag over `bytes` under a key derived from the data key for `purpose`
// (HMAC-SHA256), so that only a holder of the data key can make it.
QByteArray authenticate(const DataKey& key, const QByteArray& purpose, const QByteArray& bytes);
// Compares two tags or digests in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b);

} // namespace vl::engine::crypto
