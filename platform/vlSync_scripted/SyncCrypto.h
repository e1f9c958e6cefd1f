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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vl::sync::crypto {

// Derivation rounds for a new PIN check and a newly sealed key; each stored
// value records its own.
inline constexpr int kIterations = 200000;
// Rounds a profile on the drive may name: fewer guard nothing, more would
// keep each PIN tried from ever answering. Anything else is a damaged profile.
inline constexpr int kFewestIterations = 1000;
inline constexpr int kMostIterations = 10 * kIterations;
[[nodiscard]] constexpr bool isRoundCount(qint64 rounds)
{
    return rounds >= kFewestIterations && rounds <= kMostIterations;
}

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

// True when `error` says a copy could not be opened or read here (no more
// open files, no memory, no right to it, the disk not answering), not that
// its bytes are bad: only those are a damaged copy.
[[nodiscard]] bool isComputersReason(int error);

// `name` is the file's path in the home, as its bytes, which the copy's
// encryption binds.

// The copies of one pass under one key: the cipher is keyed once and each
// copy's random nonce is drawn from randomness taken many at a time. Used on
// the one thread of the pass that made it, never shared.
class PassCipher
{
public:
    explicit PassCipher(const DataKey& key);
    ~PassCipher();
    PassCipher(const PassCipher&) = delete;
    PassCipher& operator=(const PassCipher&) = delete;

    // As the free encryptTo, the source `file` taken in the open folder
    // `folder` (AT_FDCWD: as it is) without following a link at its end.
    Outcome encryptTo(int folder, const std::string& file, int out, const std::string& name,
        const std::atomic_bool& stop, int* error = nullptr);
    // As the free decryptTo.
    Outcome decryptTo(int folder, const std::string& file, int out, const std::string& name,
        const std::atomic_bool& stop, int* error = nullptr);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Streams the encrypted copy of `source` (a path as the file system's own
// bytes, so a name that is not UTF-8 is reached) into `out`, a file open for
// writing that the caller made (a temporary of a batch): nothing is flushed
// or renamed, the caller makes the batch durable and puts it in place. The
// written file keeps the modification date of the one it was made from. On a
// failure, `error` (when given) says why as an error number (ENOENT for a
// source that went away), 0 when none says it.
Outcome encryptTo(const std::filesystem::path& source, int out, const DataKey& key, const std::string& name,
    const std::atomic_bool& stop, int* error = nullptr);
// Writes the file the copy `file` in the open folder `folder` holds into
// `out`, with the copy's date; Done only when the whole copy is authentic for
// `name`: a folder handle opened without links keeps a link on the way from
// leading the engine anywhere else.
Outcome decryptTo(int folder, const std::string& file, int out, const DataKey& key, const std::string& name,
    const std::atomic_bool& stop, int* error = nullptr);

// Encrypts the copy `file` of the open folder `folder` where it lies: a
// temporary file beside it, renamed over it once whole.
Outcome encryptInPlace(
    int folder, const std::string& file, const DataKey& key, const std::string& name, const std::atomic_bool& stop);
// True when the copy is a whole encrypted copy of `name` under `key`: only the
// engine holding the key can have written it, whatever another file starts with.
bool opensUnder(int folder, const std::string& file, const DataKey& key, const std::string& name);

} // namespace vl::sync::crypto
