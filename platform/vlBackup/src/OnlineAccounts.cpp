#include "OnlineAccounts.h"

#include "DriveCopy.h"
#include "PasswordHash.h"
#include "Worker.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <openssl/crypto.h>

namespace vl::engine::online {

namespace {

std::wstring xmlText(const QString& text) { return text.toHtmlEscaped().toStdWString(); }
std::wstring number(qint64 value) { return std::to_wstring(value); }

std::wstring spaceElements(qint64 used, qint64 quota)
{
    return L"<usedOnlineSpace>" + number(used) + L"</usedOnlineSpace><totalOnlineSpace>" + number(quota)
        + L"</totalOnlineSpace>";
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
    document.appendChild(root);
    QSaveFile file(where + QStringLiteral("/account.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(document.toByteArray(2));
    return file.commit();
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
    post({ std::wstring(L"<event type=\"online_backup_end\"><status>") + (complete ? L"COMPLETE" : L"INTERRUPTED")
        + L"</status>" + spaceElements(used, plan.quota) + L"</event>" });
}

} // namespace vl::engine::online
