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
    [[nodiscard]] std::filesystem::path accountFile(const QString& email) const;

    std::filesystem::path m_rootPath;
    QString m_root;
};

// An online run ("online"): copies what the online rules select into the
// account's folder, reporting, after its "online_backup_begin" (beginEvent), one
// "online_backup_info" per copied file with the space figures, a
// "sys_event" naming each file that could not be sent and why, and
// "online_backup_end" with the number of files it found to send, status "0"
// only when every one of them went; an expired account ends it with
// "online_backup_error" code 8, a full one with code 9.
struct Plan {
    std::vector<selection::Rule> rules;
    selection::Walk walk;
    QString accountFolder;
    qint64 quota = kDefaultQuota;
    qint64 used = 0;
    bool expired = false;
    int itemDelayMs = 0;
};

// Its "online_backup_begin", said as its job's opening: at its turn, also
// when it was stopped before it.
std::wstring beginEvent(const Plan& plan);
void backup(const Plan& plan, Worker& worker, const run::Post& post);

std::wstring errorEvent(int code, const wchar_t* message);

// What the engine of a machine that reaches the online service tells at its
// start: the program waits for it before any automatic online backup.
std::wstring connectionEvent();

// A sign-in token the engine can carry in its answers: bounded, XML
// characters only, no control characters.
[[nodiscard]] bool carriableToken(const std::wstring& token);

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
    // token forgets the sign-in. A token that cannot be carried is not kept.
    bool keep(const std::wstring& profile, const std::wstring& token, const crypto::DataKey* key) const;

    struct Kept {
        std::wstring token;
        std::wstring damage; // why the kept sign-in cannot be used; empty when it can
    };
    // The kept token. A profile with a key (`sealed`) takes only a token
    // sealed under it, and gets nothing while its key is not open (`key`
    // null); a profile without one takes only a token kept in the clear.
    // Anything else is damaged, never handed on.
    [[nodiscard]] Kept read(const std::wstring& profile, bool sealed, const crypto::DataKey* key) const;
    void forget(const std::wstring& profile) const;

private:
    [[nodiscard]] std::filesystem::path file(const std::wstring& profile) const;

    std::filesystem::path m_folder;
};

} // namespace vl::engine::online
