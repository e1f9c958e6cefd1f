#pragma once

// The online storage service, simulated inside the engine's data folder:
//   <data>/online/<e-mail, percent-encoded>/account.xml   salted password hash, quota, expiry
//   <data>/online/<e-mail, percent-encoded>/files/...       what online runs copied
// No password is stored; a login hands out a random session key that stands
// for the password in the events and the profile until the engine stops.

#include "BackupRun.h"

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
// "online_backup_end"; an expired account ends it with "online_backup_error"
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

} // namespace vl::engine::online
