#pragma once

// The sync engine's encrypted copies (AES-256-GCM through OpenSSL).
//
// Each profile has its own random 256-bit data key. On the drive the key
// exists only sealed under a key derived from the PIN (PBKDF2-HMAC-SHA256,
// its own random salt), so a PIN change seals the same key anew and the
// copies stay readable; in memory it exists while the profile is open. One
// encrypted copy is
//   "VLSY" 0x01 0x00 0x00 0x00 | 12-byte random nonce | ciphertext | 16-byte tag
// with the header and the file's path in the home authenticated with it, so a
// copy that was altered or put in the place of another file's does not open.

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace vl::sync::crypto {

// Derivation rounds for a new PIN check and a newly sealed key; each stored
// value records its own.
inline constexpr int kIterations = 200000;

class DataKey
{
public:
    static constexpr int kBytes = 32;
    DataKey() = default;
    ~DataKey();
    DataKey(const DataKey&) = delete;
    DataKey& operator=(const DataKey&) = delete;

    // A new random key; null when no randomness was available.
    static std::shared_ptr<const DataKey> random();

    [[nodiscard]] const unsigned char* bytes() const { return m_bytes.data(); }
    unsigned char* bytes() { return m_bytes.data(); }

private:
    std::array<unsigned char, kBytes> m_bytes{};
};

using Key = std::shared_ptr<const DataKey>;

// A data key sealed under a PIN, as hex texts.
struct SealedKey {
    QString salt;
    int iterations = 0;
    QString sealed; // nonce, sealed key, tag
};

std::optional<SealedKey> seal(const DataKey& key, const QString& pin);
// Null when the PIN does not open it or the sealed key is damaged.
Key open(const SealedKey& sealed, const QString& pin);

// The slow salted check of a PIN, as hex; empty when hashing failed.
QString pinHash(const QString& pin, const QString& saltHex, int iterations);
// `bytes` random bytes as hex; empty when no randomness was available.
QString randomHex(int bytes);
// Compares two texts in a time that does not depend on where they differ.
bool sameText(const QString& a, const QString& b);

enum class Outcome { Done, Stopped, Failed, DiskFull, Damaged };

// Writes the encrypted copy of `source` (known in the home as `name`) to
// `copy`, whole or not at all.
Outcome encryptFile(
    const QString& source, const QString& copy, const DataKey& key, const QString& name, const std::atomic_bool& stop);
// Writes the file that the encrypted copy holds to `target`, whole or not at
// all: a damaged copy leaves `target` as it was.
Outcome decryptFile(
    const QString& copy, const QString& target, const DataKey& key, const QString& name, const std::atomic_bool& stop);

// True when the file starts as an encrypted copy.
bool isEncryptedCopy(const QString& path);

} // namespace vl::sync::crypto
