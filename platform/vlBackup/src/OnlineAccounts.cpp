#include "OnlineAccounts.h"

#include "DriveCopy.h"
#include "PasswordHash.h"
#include "Worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vl::engine::online {

namespace {

std::wstring xmlText(const QString& text) { return text.toHtmlEscaped().toStdWString(); }
std::wstring number(qint64 value) { return std::to_wstring(value); }

std::wstring spaceElements(qint64 used, qint64 quota)
{
    return L"<usedOnlineSpace>" + number(used) + L"</usedOnlineSpace><totalOnlineSpace>" + number(quota)
        + L"</totalOnlineSpace>";
}

// Sign-in tokens are long random texts: one SHA-256 is enough to keep them unreadable.
std::string tokenHash(const std::wstring& token)
{
    return QCryptographicHash::hash(QString::fromStdWString(token).toUtf8(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A service keeps a few sign-ins per account (several computers), the newest.
constexpr size_t kKeptSignIns = 16;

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
    QByteArray out(kNonceBytes + token.size() + kTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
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
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int size = int(sealed.size()) - kNonceBytes - kTagBytes;
    QByteArray token(size, '\0');
    QByteArray tag = sealed.right(kTagBytes);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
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

QByteArray signInContext(const std::wstring& profile)
{
    return QByteArrayLiteral("vlBackup sign-in ") + QString::fromStdWString(profile).toUtf8();
}

} // namespace

std::wstring errorEvent(int code, const wchar_t* message)
{
    return L"<event type=\"online_backup_error\"><error><code>" + std::to_wstring(code) + L"</code><message>" + message
        + L"</message></error></event>";
}

OnlineAccounts::OnlineAccounts(const std::filesystem::path& dataFolder)
    : m_root(QString::fromStdString((dataFolder / "online").string()))
{ }

bool OnlineAccounts::isValidEmail(const QString& email)
{
    const int at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at < email.size() - 1 && email.count(QLatin1Char('@')) == 1 && !email.contains(QLatin1Char('/'))
        && email.trimmed() == email && email.size() <= 254;
}

QString OnlineAccounts::folder(const QString& email) const
{
    // "." is encoded too, so that no address becomes "." or "..".
    return m_root + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(email.toLower(), QByteArray(), QByteArrayLiteral(".")));
}

OnlineAccounts::Created OnlineAccounts::create(const QString& email, const std::wstring& password)
{
    if (!isValidEmail(email) || password.empty())
        return Created::Invalid;
    if (find(email))
        return Created::Existing;
    Account account;
    account.email = email;
    account.iterations = kPasswordIterations;
    account.salt = newSalt();
    account.hash = hashPassword(password, account.salt, account.iterations);
    if (account.salt.empty() || account.hash.empty() || !save(account))
        return Created::Failed;
    return Created::Created;
}

std::optional<Account> OnlineAccounts::find(const QString& email) const
{
    if (!isValidEmail(email))
        return std::nullopt;
    QFile file(folder(email) + QStringLiteral("/account.xml"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return std::nullopt;
    const QDomElement root = document.documentElement();
    Account account;
    account.email = root.attribute(QStringLiteral("email"));
    account.salt = root.attribute(QStringLiteral("salt")).toStdString();
    account.hash = root.attribute(QStringLiteral("hash")).toStdString();
    account.iterations = root.attribute(QStringLiteral("iterations")).toInt();
    bool ok = false;
    account.quota = root.attribute(QStringLiteral("quota")).toLongLong(&ok);
    if (!ok)
        account.quota = kDefaultQuota;
    account.expired = root.attribute(QStringLiteral("expired")) == QLatin1String("true");
    for (QDomElement signIn = root.firstChildElement(QStringLiteral("signIn")); !signIn.isNull();
         signIn = signIn.nextSiblingElement(QStringLiteral("signIn")))
        account.signIns.push_back(signIn.attribute(QStringLiteral("hash")).toStdString());
    if (root.tagName() != QLatin1String("account") || account.iterations <= 0 || account.hash.empty())
        return std::nullopt;
    return account;
}

bool OnlineAccounts::checkPassword(const Account& account, const std::wstring& password) const
{
    const std::string hash = hashPassword(password, account.salt, account.iterations);
    return !hash.empty() && hash.size() == account.hash.size()
        && CRYPTO_memcmp(hash.data(), account.hash.data(), hash.size()) == 0;
}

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
    QSaveFile file(where + QStringLiteral("/account.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(document.toByteArray(2));
    return file.commit();
}

std::string OnlineAccounts::signIn(Account& account) const
{
    const std::string token = randomHex(32);
    if (token.empty())
        return {};
    Account changed = account;
    changed.signIns.push_back(tokenHash(QString::fromStdString(token).toStdWString()));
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
    for (const std::string& kept : account.signIns)
        found |= kept.size() == hash.size() && CRYPTO_memcmp(kept.data(), hash.data(), hash.size()) == 0;
    return found;
}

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

void backup(const Plan& plan, Worker& worker, const run::Post& post)
{
    post({ L"<event type=\"online_backup_begin\"><uri>" + xmlText(plan.accountFolder) + L"</uri></event>" });
    if (plan.expired) {
        post({ errorEvent(8, L"The online account has expired") });
        return;
    }
    drive::DriveCopy copies(plan.accountFolder);
    std::vector<selection::File> pending;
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
    bool complete = !worker.stopFlag().load();
    for (const auto& file : pending) {
        if (!complete || (plan.itemDelayMs > 0 && !worker.pause(plan.itemDelayMs))) {
            complete = false;
            break;
        }
        if (plan.quota >= 0 && used + file.size > plan.quota) {
            post({ errorEvent(9, L"The online account is full") });
            return;
        }
        const drive::CopyResult result = copies.copy(file.path, 0, worker.stopFlag());
        if (result == drive::CopyResult::Stopped) {
            complete = false;
            break;
        }
        if (result != drive::CopyResult::Copied)
            continue;
        used += file.size;
        done += file.size;
        post({ L"<event type=\"online_backup_info\"><uri>" + xmlText(file.path) + L"</uri><fileName>"
            + xmlText(file.path) + L"</fileName><bytesCompleted>" + number(done) + L"</bytesCompleted><bytesToTransfer>"
            + number(toTransfer - done) + L"</bytesToTransfer>" + spaceElements(used, plan.quota) + L"</event>" });
    }
    // The online run's status is a number, "0" when every file went; the
    // count of files it found to send tells a run that had nothing to do.
    post({ std::wstring(L"<event type=\"online_backup_end\"><status>") + (complete ? L"0" : L"1")
        + L"</status><filesToSend>" + number(qint64(pending.size())) + L"</filesToSend>"
        + spaceElements(used, plan.quota) + L"</event>" });
}

SignIns::SignIns(const std::filesystem::path& dataFolder)
{
    if (!dataFolder.empty())
        m_folder = QString::fromStdString((dataFolder / "online" / "signins").string());
}

QString SignIns::file(const std::wstring& profile) const
{
    // "." is encoded too, so that no name becomes "." or "..".
    return m_folder + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdWString(profile), QByteArray(), "."));
}

bool SignIns::keep(const std::wstring& profile, const std::wstring& token, const crypto::DataKey* key) const
{
    if (m_folder.isEmpty())
        return false;
    if (token.empty()) {
        forget(profile);
        return true;
    }
    // Owner only, before anything is written into it.
    if (!QDir().mkpath(m_folder)
        || !QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    const QByteArray text = QString::fromStdWString(token).toUtf8();
    QByteArray content;
    if (key) {
        const QByteArray sealed = seal(text, *key, signInContext(profile));
        if (sealed.isEmpty())
            return false;
        content = QByteArrayLiteral("sealed:") + sealed.toHex();
    } else {
        content = QByteArrayLiteral("plain:") + text;
    }
    QSaveFile out(file(profile));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(content);
    return out.commit();
}

std::wstring SignIns::read(const std::wstring& profile, const crypto::DataKey* key) const
{
    if (m_folder.isEmpty())
        return {};
    QFile in(file(profile));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = in.read(4096).trimmed();
    if (content.startsWith("plain:"))
        return QString::fromUtf8(content.mid(6)).toStdWString();
    if (!key || !content.startsWith("sealed:"))
        return {};
    const auto token = openSealed(QByteArray::fromHex(content.mid(7)), *key, signInContext(profile));
    return token ? QString::fromUtf8(*token).toStdWString() : std::wstring();
}

void SignIns::forget(const std::wstring& profile) const
{
    if (!m_folder.isEmpty())
        QFile::remove(file(profile));
}

} // namespace vl::engine::online
