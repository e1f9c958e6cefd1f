/*
 * Stands in for the online storage service on disk and runs the online backup against it. Each
 * account is one XML record in a folder named after its e-mail; find loads it as an Account, the
 * password and token checks work on that value, and save writes it back whole. The online run
 * works from a Plan filled in beforehand: it first lists the files that changed, then copies them
 * one by one, posting events as it goes. SignIns is this computer's side: a profile's token in a
 * file of its own, sealed or plain, which is handed back only when its form fits the profile.
 */
#include "OnlineAccounts.h"

#include "DriveCopy.h"
#include "GuardedFile.h"
#include "PasswordHash.h"
#include "Script.h"
#include "Worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

namespace vl::engine::online {

namespace {

// Whatever a name holds, the event stays XML.
std::wstring xmlText(const QString& text) { return scripting::xmlEscape(text.toStdWString()); }

// Larger than any account record the service writes (a few sign-ins).
constexpr std::uint64_t kMaxAccountBytes = 64 * 1024;
// A token is a few dozen characters; its file, sealed and in hex, stays below this.
constexpr std::size_t kMaxTokenBytes = 1024;
// The longest token fits in either form: 1024 bytes sealed are 12 + 1024 + 16 = 1052, in hex 2104,
// and with the prefix "sealed:" 2111.
constexpr std::uint64_t kMaxSignInBytes = 4096;

// "." is encoded too, so that no name becomes "." or "..".
QByteArray folderName(const QString& name) { return QUrl::toPercentEncoding(name, QByteArray(), "."); }
std::wstring number(qint64 value) { return std::to_wstring(value); }

// An unlimited account's negative quota goes out as it is.
std::wstring spaceElements(qint64 used, qint64 quota)
{
    return L"<usedOnlineSpace>" + number(used) + L"</usedOnlineSpace><totalOnlineSpace>" + number(quota)
        + L"</totalOnlineSpace>";
}

// Sign-in tokens are long random texts: one SHA-256 is enough to keep them unreadable.
std::string tokenHash(const std::wstring& token)
{
    // Signing in and checking a token both come through here, so the two hashes are made from the
    // same UTF-8 bytes and can be compared as text.
    return QCryptographicHash::hash(QString::fromStdWString(token).toUtf8(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A service keeps a few sign-ins per account (several computers), the newest.
constexpr size_t kKeptSignIns = 16;

// GCM's default nonce length, so the cipher is set up without naming one; another value would need
// an extra call in both seal and openSealed.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The token sealed under the profile's data key, bound to the profile's name:
// nonce, ciphertext, tag. Empty on failure.
QByteArray seal(const QByteArray& token, const crypto::DataKey& key, const QByteArray& context)
{
    // A 64-byte token makes 92 bytes: nonce at 0, ciphertext at 12, tag at 76.
    QByteArray out(kNonceBytes + token.size() + kTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters. The nonce is drawn first because the cipher reads it from the output
    // buffer, and it must be new each time: GCM loses its protection when a nonce repeats under
    // one key. The update without an output buffer feeds in the context, which the tag covers but
    // which is not stored. GCM adds no padding, so the ciphertext is as long as the token, and the
    // tag exists only after the final call.
    if (!cipher || RAND_bytes(bytes, kNonceBytes) != 1
        || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.bytes(), bytes) != 1
        || EVP_EncryptUpdate(cipher.get(), nullptr, &length,
               reinterpret_cast<const unsigned char*>(context.constData()), int(context.size()))
            != 1
        || EVP_EncryptUpdate(cipher.get(), bytes + kNonceBytes, &length,
               reinterpret_cast<const unsigned char*>(token.constData()), int(token.size()))
            != 1
        || EVP_EncryptFinal_ex(cipher.get(), bytes + kNonceBytes + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + token.size()) != 1)
        return {};
    return out;
}

// Null when the sealed token was altered or does not open with this key.
std::optional<QByteArray> openSealed(const QByteArray& sealed, const crypto::DataKey& key, const QByteArray& context)
{
    // Anything shorter cannot hold nonce and tag, and the size computed below would be negative.
    // Exactly 28 bytes would be an empty token, which tokenBytes turns away later.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int size = int(sealed.size()) - kNonceBytes - kTagBytes;
    QByteArray token(size, '\0');
    // A copy, because the control call takes a pointer to writable bytes.
    QByteArray tag = sealed.right(kTagBytes);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The context must be the very bytes given to seal. The final call compares the tag, so the
    // tag is set before it, and the decrypted bytes count for nothing until that call has
    // succeeded.
    const bool ok = cipher && EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.bytes(), bytes) == 1
        && EVP_DecryptUpdate(cipher.get(), nullptr, &length,
               reinterpret_cast<const unsigned char*>(context.constData()), int(context.size()))
            == 1
        && EVP_DecryptUpdate(
               cipher.get(), reinterpret_cast<unsigned char*>(token.data()), &length, bytes + kNonceBytes, size)
            == 1
        && EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(token.data()) + length, &length) == 1;
    if (!ok)
        return std::nullopt;
    return token;
}

// Binds a sealed token to its profile: moved to another profile's file it does not open, even
// under the same key. Changing this text makes every token sealed so far unreadable.
QByteArray signInContext(const std::wstring& profile)
{
    return QByteArrayLiteral("vlBackup sign-in ") + QString::fromStdWString(profile).toUtf8();
}

// Why a file of the online selection was not sent, as one upper-case word.
const wchar_t* notSentCause(const drive::DriveCopy& copies, const QString& original, drive::CopyResult result)
{
    if (result == drive::CopyResult::DiskFull)
        return L"DISK_FULL";
    // The other causes are found by looking at the disk after the failure, from the particular to
    // the general, so the first that fits is reported.
    struct stat info {
    };
    // Something other than a regular file, such as a folder, lies where the copy belongs. lstat
    // judges a link as the link itself.
    const std::string copy = selection::toNative(copies.copyPath(original));
    if (::lstat(copy.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return L"NOT_A_FILE";
    const std::string source = selection::toNative(original);
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return L"GONE";
    if (::access(source.c_str(), R_OK) != 0)
        return L"READ_FAILED";
    // What remains once the other causes are ruled out.
    return L"WRITE_FAILED";
}

// The token as UTF-8 when it can be carried.
std::optional<QByteArray> tokenBytes(const QByteArray& bytes)
{
    // fromUtf8 replaces invalid bytes instead of failing, so the text is turned back and compared:
    // a lone byte FF becomes U+FFFD, returns as three bytes and is refused.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes || !carriableToken(text.toStdWString()))
        return std::nullopt;
    return bytes;
}

// fromHex skips characters that are not hex digits, so the text is checked before it is decoded.
// Empty text passes here; openSealed refuses it for its length.
bool isHex(const QByteArray& text)
{
    return text.size() % 2 == 0
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

bool carriableToken(const std::wstring& token)
{
    // The limit counts UTF-8 bytes, not characters: 400 characters of three bytes each make 1200
    // and are refused.
    if (token.empty() || QString::fromStdWString(token).toUtf8().size() > qsizetype(kMaxTokenBytes))
        return false;
    return std::all_of(token.begin(), token.end(), [](wchar_t c) {
        const auto code = static_cast<char32_t>(c);
        // Stricter than XML, which allows tab and line breaks: these fall below 0x20 and are
        // refused too.
        return code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && scripting::isXmlChar(code);
    });
}

std::wstring connectionEvent() { return L"<event type=\"internet_connection_status\"><internet status=\"active\"/></event>"; }

// The message is put in unescaped, so it must already be valid as XML text; the online run passes
// fixed ones.
std::wstring errorEvent(int code, const wchar_t* message)
{
    return L"<event type=\"online_backup_error\"><error><code>" + std::to_wstring(code) + L"</code><message>" + message
        + L"</message></error></event>";
}

// m_root is built from m_rootPath, so m_rootPath must stay declared first in the class.
OnlineAccounts::OnlineAccounts(const std::filesystem::path& dataFolder)
    : m_rootPath(dataFolder / "online")
    , m_root(QString::fromStdString(m_rootPath.string()))
{ }

bool OnlineAccounts::isValidEmail(const QString& email)
{
    // Checks only what the folder name and the record need, not the full address syntax: "a@b"
    // passes; "@b", "a@" and "a@b@c" do not. Without an "@" the position is -1, which the first
    // test refuses.
    const int at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at < email.size() - 1 && email.count(QLatin1Char('@')) == 1 && !email.contains(QLatin1Char('/'))
        && email.trimmed() == email && email.size() <= 254;
}

QString OnlineAccounts::folder(const QString& email) const
{
    return m_root + QLatin1Char('/') + QString::fromLatin1(folderName(email.toLower()));
}

// Must encode the name just as folder does: save makes the folder through one and writes the
// record through the other.
std::filesystem::path OnlineAccounts::accountFile(const QString& email) const
{
    return m_rootPath / folderName(email.toLower()).toStdString() / "account.xml";
}

OnlineAccounts::Created OnlineAccounts::create(const QString& email, const std::wstring& password)
{
    if (!isValidEmail(email) || password.empty())
        return Created::Invalid;
    if (find(email))
        return Created::Existing;
    Account account;
    account.email = email;
    // Stored with the account and used again by checkPassword, so raising the constant later
    // leaves existing accounts able to sign in.
    account.iterations = kPasswordIterations;
    account.salt = newSalt();
    account.hash = hashPassword(password, account.salt, account.iterations);
    // An empty salt or hash means that randomness or hashing failed; it is tested before save, so
    // no record without a usable password is written.
    if (account.salt.empty() || account.hash.empty() || !save(account))
        return Created::Failed;
    return Created::Created;
}

std::optional<Account> OnlineAccounts::find(const QString& email) const
{
    if (!isValidEmail(email))
        return std::nullopt;
    drive::reachedPoint("account-read");
    const guarded::ReadResult file = guarded::read(accountFile(email), kMaxAccountBytes);
    QDomDocument document;
    if (!file.ok() || !document.setContent(QByteArray::fromStdString(file.bytes)))
        return std::nullopt;
    const QDomElement root = document.documentElement();
    Account account;
    account.email = root.attribute(QStringLiteral("email"));
    account.salt = root.attribute(QStringLiteral("salt")).toStdString();
    account.hash = root.attribute(QStringLiteral("hash")).toStdString();
    account.iterations = root.attribute(QStringLiteral("iterations")).toInt();
    // A missing or unreadable quota becomes the default, while "-1" is a valid number and stays
    // unlimited.
    bool ok = false;
    account.quota = root.attribute(QStringLiteral("quota")).toLongLong(&ok);
    if (!ok)
        account.quota = kDefaultQuota;
    account.expired = root.attribute(QStringLiteral("expired")) == QLatin1String("true");
    for (QDomElement signIn = root.firstChildElement(QStringLiteral("signIn")); !signIn.isNull();
         signIn = signIn.nextSiblingElement(QStringLiteral("signIn")))
        account.signIns.push_back(signIn.attribute(QStringLiteral("hash")).toStdString());
    // toInt gives 0 for missing or bad text, so a record without a usable count or hash is treated
    // as no account.
    if (root.tagName() != QLatin1String("account") || account.iterations <= 0 || account.hash.empty())
        return std::nullopt;
    return account;
}

bool OnlineAccounts::checkPassword(const Account& account, const std::wstring& password) const
{
    // An empty result means hashing failed and must never match. The lengths are compared first
    // because CRYPTO_memcmp reads the same number of bytes from both; its time does not tell where
    // they differ.
    const std::string hash = hashPassword(password, account.salt, account.iterations);
    return !hash.empty() && hash.size() == account.hash.size()
        && CRYPTO_memcmp(hash.data(), account.hash.data(), hash.size()) == 0;
}

// Writes the whole record from `account`, so a change must start from one that find loaded:
// sign-ins, quota or expiry missing from it would be lost.
bool OnlineAccounts::save(const Account& account) const
{
    const QString where = folder(account.email);
    if (!QDir().mkpath(where))
        return false;
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("account"));
    root.setAttribute(QStringLiteral("email"), account.email);
    root.setAttribute(QStringLiteral("salt"), QString::fromStdString(account.salt));
    root.setAttribute(QStringLiteral("hash"), QString::fromStdString(account.hash));
    root.setAttribute(QStringLiteral("iterations"), account.iterations);
    root.setAttribute(QStringLiteral("quota"), QString::number(account.quota));
    root.setAttribute(QStringLiteral("expired"), account.expired ? QStringLiteral("true") : QStringLiteral("false"));
    for (const std::string& hash : account.signIns)
        root.appendChild(document.createElement(QStringLiteral("signIn")))
            .toElement()
            .setAttribute(QStringLiteral("hash"), QString::fromStdString(hash));
    document.appendChild(root);
    return guarded::write(accountFile(account.email), document.toByteArray(2).toStdString()).ok();
}

std::string OnlineAccounts::signIn(Account& account) const
{
    const std::string token = randomHex(32);
    if (token.empty())
        return {};
    // Changed on a copy, so that `account` still matches the stored record when saving fails.
    Account changed = account;
    changed.signIns.push_back(tokenHash(QString::fromStdString(token).toStdWString()));
    // The newest stand at the end: a 17th sign-in drops the first, and the computer holding that
    // token must sign in again.
    if (changed.signIns.size() > kKeptSignIns)
        changed.signIns.erase(changed.signIns.begin(), changed.signIns.end() - kKeptSignIns);
    if (!save(changed))
        return {};
    account = std::move(changed);
    return token;
}

bool OnlineAccounts::acceptsToken(const Account& account, const std::wstring& token)
{
    if (token.empty())
        return false;
    const std::string hash = tokenHash(token);
    bool found = false;
    // Goes through all kept hashes without stopping at a match, so the time taken does not show
    // which one fitted.
    for (const std::string& kept : account.signIns)
        found |= kept.size() == hash.size() && CRYPTO_memcmp(kept.data(), hash.data(), hash.size()) == 0;
    return found;
}

// Adds up file lengths afresh on each call, hidden files included and links left out; an account
// without copies yet gives 0.
qint64 OnlineAccounts::usedBytes(const QString& email) const
{
    qint64 used = 0;
    QDirIterator it(folder(email) + QStringLiteral("/files"), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        used += it.fileInfo().size();
    }
    return used;
}

std::wstring beginEvent(const Plan& plan)
{
    return L"<event type=\"online_backup_begin\"><uri>" + xmlText(plan.accountFolder) + L"</uri></event>";
}

// Every way out calls worker.ending() before its last post. An expired or full account ends with
// the error event alone, without "online_backup_end".
void backup(const Plan& plan, Worker& worker, const run::Post& post)
{
    if (plan.expired) {
        worker.ending(); // the error is its end
        post({ errorEvent(8, L"The online account has expired") });
        return;
    }
    drive::DriveCopy copies(plan.accountFolder);
    std::vector<selection::File> pending;
    // The list is completed before anything is copied, so the first progress event can already
    // state the full amount to transfer.
    selection::walk(plan.walk, plan.rules, worker.stopFlag(), [&](const selection::File& file) {
        if (copies.stateOf(file.path, file.size, file.modifiedMs) != drive::State::Unchanged)
            pending.push_back(file);
        return true;
    });
    qint64 toTransfer = 0;
    for (const auto& file : pending)
        toTransfer += file.size;
    qint64 used = plan.used;
    qint64 done = 0;
    qint64 sent = 0;
    qint64 notSent = 0;
    // A stop during the walk may leave the list short, so the run counts as incomplete even if the
    // list is empty.
    bool complete = !worker.stopFlag().load();
    for (const auto& file : pending) {
        if (!complete || (plan.itemDelayMs > 0 && !worker.pause(plan.itemDelayMs))) {
            complete = false;
            break;
        }
        // With quota 100 and 90 used, a file of 10 still fits and one of 20 ends the run; smaller
        // files after it are not tried, and those already sent stay.
        if (plan.quota >= 0 && used + file.size > plan.quota) {
            worker.ending(); // the error is its end
            post({ errorEvent(9, L"The online account is full") });
            return;
        }
        const drive::CopyResult result = copies.copy(file.path, 0, worker.stopFlag());
        // A file cut off by a stop gets no event and counts neither as sent nor as not sent.
        if (result == drive::CopyResult::Stopped) {
            complete = false;
            break;
        }
        // A file not sent is the online run's own news, with its cause; what
        // is still to transfer keeps its bytes, so the figure is what went.
        std::wstring outcome;
        if (result == drive::CopyResult::Copied) {
            used += file.size;
            done += file.size;
            ++sent;
        } else {
            ++notSent;
            outcome = std::wstring(L"<status>NOT_SENT</status><cause>") + notSentCause(copies, file.path, result)
                + L"</cause>";
        }
        // With files of 30 and 50 bytes where the first fails, the events give 0 done and 80 left,
        // then 50 done and 30 left.
        post({ L"<event type=\"online_backup_info\"><uri>" + xmlText(file.path) + L"</uri><fileName>"
            + xmlText(file.path) + L"</fileName>" + outcome + L"<bytesCompleted>" + number(done)
            + L"</bytesCompleted><bytesToTransfer>" + number(toTransfer - done) + L"</bytesToTransfer>"
            + spaceElements(used, plan.quota) + L"</event>" });
    }
    // The online run's status is a number, "0" when every file went; the
    // count of files it found to send tells a run that had nothing to do,
    // and those sent and not sent a run that went through every file.
    worker.ending();
    // Status "0" needs both a run that was not stopped and no file left unsent. Sent and not sent
    // adding up to less than the files to send shows a stopped run: of 5 files, 3 and 1 mean it
    // never finished the fifth.
    post({ std::wstring(L"<event type=\"online_backup_end\"><status>") + (complete && notSent == 0 ? L"0" : L"1")
        + L"</status><filesToSend>" + number(qint64(pending.size())) + L"</filesToSend><filesSent>" + number(sent)
        + L"</filesSent><filesNotSent>" + number(notSent) + L"</filesNotSent>" + spaceElements(used, plan.quota)
        + L"</event>" });
    drive::reachedPoint("online-ended");
}

SignIns::SignIns(const std::filesystem::path& dataFolder)
{
    // An empty m_folder is what the other methods test for; joined to an empty path, the files
    // would land below the current directory.
    if (!dataFolder.empty())
        m_folder = dataFolder / "online" / "signins";
}

// Unlike an e-mail, a profile name keeps its case, so "Home" and "home" are different names here.
std::filesystem::path SignIns::file(const std::wstring& profile) const
{
    return m_folder / folderName(QString::fromStdWString(profile)).toStdString();
}

bool SignIns::keep(const std::wstring& profile, const std::wstring& token, const crypto::DataKey* key) const
{
    if (m_folder.empty())
        return false;
    if (token.empty()) {
        forget(profile);
        return true;
    }
    // Refused before anything is touched, so a sign-in kept earlier stays as it was.
    if (!carriableToken(token))
        return false;
    // Owner only, before anything is written into it.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(m_folder, error);
    // Also resets a folder that was there already. It overwrites the error of the call before, but
    // fails by itself when the folder could not be made.
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
        return false;
    const QByteArray text = QString::fromStdWString(token).toUtf8();
    QByteArray content;
    // The prefix tells read which form it has. With a key there is no falling back to plain:
    // failed sealing keeps nothing.
    if (key) {
        const QByteArray sealed = seal(text, *key, signInContext(profile));
        if (sealed.isEmpty())
            return false;
        content = QByteArrayLiteral("sealed:") + sealed.toHex();
    } else {
        content = QByteArrayLiteral("plain:") + text;
    }
    return guarded::write(file(profile), content.toStdString(), 0600).ok();
}

// Token and damage both empty means there is nothing to use now: no sign-in is kept, or its key is
// not open yet.
SignIns::Kept SignIns::read(const std::wstring& profile, bool sealed, const crypto::DataKey* key) const
{
    if (m_folder.empty())
        return {};
    const guarded::ReadResult kept = guarded::read(file(profile), kMaxSignInBytes);
    if (kept.failure == guarded::Failure::Missing)
        return {};
    if (!kept.ok())
        return { {}, scripting::wideFromUtf8(kept.reason()) };
    const QByteArray content = QByteArray::fromStdString(kept.bytes);
    std::optional<QByteArray> token;
    // The form is compared with the profile before the key is looked at, so a mismatch is reported
    // even while the profile is closed.
    if (content.startsWith("plain:")) {
        if (sealed)
            return { {}, L"it is kept in the clear although the profile has a password" };
        token = tokenBytes(content.mid(6));
    } else if (content.startsWith("sealed:")) {
        if (!sealed)
            return { {}, L"it is sealed although the profile has no password" };
        if (!key)
            return {}; // opens only with the profile's key, once the profile is open
        const QByteArray hex = content.mid(7);
        // Bad hex, another key, another profile's name and altered bytes all end in the same
        // reason.
        const auto opened = isHex(hex) ? openSealed(QByteArray::fromHex(hex), *key, signInContext(profile)) : std::nullopt;
        if (!opened)
            return { {}, L"it does not open with the profile's key" };
        // The tag proves the bytes unchanged, not that the engine's events can carry them, so they
        // are checked like a plain token.
        token = tokenBytes(*opened);
    } else {
        return { {}, L"it is not in the form the engine writes" };
    }
    if (!token)
        return { {}, L"it holds characters no sign-in has" };
    return { QString::fromUtf8(*token).toStdWString(), {} };
}

void SignIns::forget(const std::wstring& profile) const
{
    if (!m_folder.empty()) {
        std::error_code error;
        // A file that is not there is no error, and with `error` passed in a failure does not
        // throw.
        std::filesystem::remove(file(profile), error);
    }
}

} // namespace vl::engine::online
