#pragma once

// The online storage service, simulated inside the engine's data folder:
//   <data>/online/<e-mail, percent-encoded>/account.xml   salted password hash, quota, expiry,
//                                                          hashes of the sign-in tokens handed out
//   <data>/online/<e-mail, percent-encoded>/files/...       what online runs copied
// No password is stored. A sign-in hands out a random token that stands for
// the password in the events and the profile until the person signs out or
// the service ends the account's sign-ins; the service keeps only its hash.
//
// What a profile keeps of its sign-in on this computer (SignIns):
//   <data>/online/signins/<profile name, percent-encoded>

#include "BackupRun.h"
#include "FileCrypto.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace vl::engine::online {

inline constexpr qint64 kDefaultQuota = qint64(2) << 30;

struct Account {
    QString email;
    std::string salt; // hex
    std::string hash; // hex
    int iterations = 0;
    qint64 quota = kDefaultQuota; // bytes; negative: unlimited
    bool expired = false;
    // SHA-256 (hex) of each sign-in token still accepted, oldest first.
    std::vector<std::string> signIns;
};

class OnlineAccounts
{
public:
    enum class Created { Created, Existing, Invalid, Failed };

    explicit OnlineAccounts(const std::filesystem::path& dataFolder);

    Created create(const QString& email, const std::wstring& password);
    [[nodiscard]] std::optional<Account> find(const QString& email) const;
    [[nodiscard]] bool checkPassword(const Account& account, const std::wstring& password) const;
    bool save(const Account& account) const;
    // A new sign-in of the account: its token, of which the service keeps
    // only the hash; empty when it could not be stored.
    [[nodiscard]] std::string signIn(Account& account) const;
    [[nodiscard]] static bool acceptsToken(const Account& account, const std::wstring& token);

    [[nodiscard]] QString folder(const QString& email) const;
    // Bytes the account's copies take.
    [[nodiscard]] qint64 usedBytes(const QString& email) const;

    static bool isValidEmail(const QString& email);

private:
    QString m_root;
};

// An online run ("online"): copies what the online rules select into the
// account's folder, reporting "online_backup_begin", one
// "online_backup_info" per copied file with the space figures, and
// "online_backup_end" with the number of files it found to send; an expired account ends it with "online_backup_error"
// code 8, a full one with code 9.
struct Plan {
    std::vector<selection::Rule> rules;
    selection::Walk walk;
    QString accountFolder;
    qint64 quota = kDefaultQuota;
    qint64 used = 0;
    bool expired = false;
    int itemDelayMs = 0;
};

void backup(const Plan& plan, Worker& worker, const run::Post& post);

std::wstring errorEvent(int code, const wchar_t* message);

// The sign-in a profile keeps between sessions. It belongs to this computer,
// as the online backup does: it stays in the engine's data folder, never on
// the drive. The token is sealed (AES-256-GCM) under the profile's data key
// when the profile has one; a profile without a password has nothing to seal
// it under, and its token is kept in a folder only its owner can open.
class SignIns
{
public:
    // No data folder: nothing is kept.
    explicit SignIns(const std::filesystem::path& dataFolder);

    // Keeps the profile's token, sealed under `key` when given; an empty
    // token forgets the sign-in.
    bool keep(const std::wstring& profile, const std::wstring& token, const crypto::DataKey* key) const;
    // The kept token; empty when there is none or it does not open with `key`.
    [[nodiscard]] std::wstring read(const std::wstring& profile, const crypto::DataKey* key) const;
    void forget(const std::wstring& profile) const;

private:
    [[nodiscard]] QString file(const std::wstring& profile) const;

    QString m_folder;
};

} // namespace vl::engine::online
