#include "ProfileStore.h"

#include "DriveCopy.h"
#include "OnlineAccounts.h"
#include "PasswordHash.h"

#include <QByteArray>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTextStream>
#include <QUrl>

#include <openssl/crypto.h>

#include <sys/stat.h>

namespace vl::engine {

namespace {

constexpr int kIterations = kPasswordIterations;
const char kProfileFile[] = "profile.xml";
const char kAccountFile[] = "account.xml";

QString qt(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring wide(const QString& text) { return text.toStdWString(); }
QString qt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The profile element: the root when it is "profile", else the "profile"
// child of the document's first child (an answer or event envelope).
QDomElement profileElement(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() == QLatin1String("profile"))
        return root;
    return document.firstChild().firstChildElement(QStringLiteral("profile"));
}

QString serialized(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 2);
    return text.trimmed();
}

bool writeFile(const std::filesystem::path& path, const QByteArray& content)
{
    QSaveFile file(qt(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

QByteArray readFile(const std::filesystem::path& path)
{
    QFile file(qt(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isPresent(const std::filesystem::path& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// Sets `name` on `element`, making it the first child of that name when missing.
QDomElement child(QDomElement parent, const QString& name)
{
    QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
        element = parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
    return element;
}

} // namespace

void ProfileStore::open(const std::filesystem::path& dataFolder)
{
    close();
    m_root = dataFolder / "profiles";
    m_dataFolder = dataFolder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_root, error)) {
        if (!entry.is_directory(error))
            continue;
        if (auto profile = loadFolder(entry.path()))
            m_profiles[profile->name] = std::move(*profile);
    }
}

void ProfileStore::close()
{
    m_profiles.clear();
    m_onlinePasswords.clear();
    current.clear();
    forgetKey();
}

std::vector<std::wstring> ProfileStore::names() const
{
    std::vector<std::wstring> names;
    names.reserve(m_profiles.size());
    for (const auto& [name, profile] : m_profiles)
        names.push_back(name);
    return names;
}

const ProfileStore::Profile* ProfileStore::find(const std::wstring& name) const
{
    auto it = m_profiles.find(name);
    return it == m_profiles.end() ? nullptr : &it->second;
}

ProfileStore::CreateResult ProfileStore::create(const std::wstring& name, const std::wstring& password,
    const std::wstring& hint, const std::wstring& hostId, const std::wstring& localRoot)
{
    if (qt(name).trimmed().isEmpty())
        return CreateResult::Invalid;
    if (m_profiles.count(name) || std::filesystem::exists(profileFolder(name)))
        return CreateResult::Existing;
    Profile profile;
    profile.name = name;
    profile.hint = hint;
    profile.iterations = kIterations;
    profile.salt = newSalt();
    profile.hash = hashPassword(password, profile.salt, profile.iterations);
    profile.xml = newProfileXml(name, hint, hostId, !password.empty(), localRoot);
    if (!password.empty()) {
        const crypto::Key key = crypto::DataKey::random();
        const auto sealed = key ? crypto::seal(*key, password) : std::nullopt;
        if (!sealed)
            return CreateResult::Failed;
        profile.key = *sealed;
    }
    if (profile.salt.empty() || profile.hash.empty() || !save(profile))
        return CreateResult::Failed;
    m_profiles[name] = std::move(profile);
    return CreateResult::Created;
}

bool ProfileStore::remove(const std::wstring& name)
{
    if (!m_profiles.count(name) || !drive::removeFolder(qt(profileFolder(name))))
        return false;
    m_profiles.erase(name);
    m_onlinePasswords.erase(name);
    online::SignIns(m_dataFolder).forget(name);
    if (m_keyOwner == name)
        forgetKey();
    if (current == name)
        current.clear();
    return true;
}

bool ProfileStore::checkPassword(const std::wstring& name, const std::wstring& password) const
{
    const Profile* profile = find(name);
    if (!profile || profile->hash.empty())
        return false;
    const std::string hash = hashPassword(password, profile->salt, profile->iterations);
    return hash.size() == profile->hash.size() && CRYPTO_memcmp(hash.data(), profile->hash.data(), hash.size()) == 0;
}

bool ProfileStore::changePassword(const std::wstring& name, const std::wstring& password, const std::wstring& hint)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    Profile changed = it->second;
    changed.salt = newSalt();
    changed.iterations = kIterations;
    changed.hash = hashPassword(password, changed.salt, changed.iterations);
    changed.hint = hint;
    // The same data key, sealed under the new password: earlier copies stay readable.
    crypto::Key key = m_keyOwner == name ? m_key : nullptr;
    if (!changed.key.isNull() && !key)
        return false;
    if (!key && !password.empty()) {
        key = crypto::DataKey::random();
        changed.plainCopies = true;
    }
    if (key) {
        const auto sealed = crypto::seal(*key, password);
        if (!sealed)
            return false;
        changed.key = *sealed;
    }
    if (changed.salt.empty() || changed.hash.empty() || !save(changed))
        return false;
    it->second = std::move(changed);
    if (key) {
        m_keyOwner = name;
        m_key = std::move(key);
    }
    return true;
}

bool ProfileStore::unlock(const std::wstring& name, const std::wstring& password)
{
    forgetKey();
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    crypto::Key key;
    if (!it->second.key.isNull()) {
        key = crypto::open(it->second.key, password);
        if (!key)
            return false;
    } else if (!password.empty()) {
        // A profile with a password from before its copies were encrypted.
        key = crypto::DataKey::random();
        const auto sealed = key ? crypto::seal(*key, password) : std::nullopt;
        if (!sealed)
            return false;
        Profile changed = it->second;
        changed.key = *sealed;
        changed.plainCopies = true;
        if (!save(changed))
            return false;
        it->second = std::move(changed);
    }
    m_keyOwner = name;
    m_key = std::move(key);
    return true;
}

crypto::Key ProfileStore::fileKey(const std::wstring& name) const
{
    return !name.empty() && name == m_keyOwner && name == current ? m_key : nullptr;
}

bool ProfileStore::hasPlainCopies(const std::wstring& name) const
{
    const Profile* profile = find(name);
    return profile && profile->plainCopies;
}

void ProfileStore::forgetKey()
{
    m_keyOwner.clear();
    m_key.reset();
}

bool ProfileStore::update(const std::wstring& name, const std::wstring& profileXml)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    QDomDocument document;
    if (!document.setContent(qt(profileXml)))
        return false;
    QDomElement profile = profileElement(document);
    if (profile.isNull())
        return false;
    QDomElement online
        = profile.firstChildElement(QStringLiteral("profileinfo")).firstChildElement(QStringLiteral("online"));
    if (!online.isNull()) {
        m_onlinePasswords[name] = wide(online.attribute(QStringLiteral("password")));
        online.setAttribute(QStringLiteral("password"), QString());
        keepSignIn(name);
    }
    Profile changed = it->second;
    changed.xml = wide(serialized(profile));
    if (!save(changed))
        return false;
    it->second = std::move(changed);
    return true;
}

bool ProfileStore::recordBackup(
    const std::wstring& name, const std::wstring& date, long long fileCount, long long dataSize)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    QDomDocument document;
    document.setContent(qt(storedOrNewXml(it->second)));
    QDomElement stats = child(child(profileElement(document), QStringLiteral("profileinfo")), QStringLiteral("stats"));
    stats.setAttribute(QStringLiteral("lastBackupDate"), qt(date));
    stats.setAttribute(QStringLiteral("fileCount"), QString::number(fileCount));
    stats.setAttribute(QStringLiteral("dataSize"), QString::number(dataSize));
    Profile changed = it->second;
    changed.xml = wide(serialized(profileElement(document)));
    if (!save(changed))
        return false;
    it->second = std::move(changed);
    return true;
}

void ProfileStore::setDefault(const std::wstring& name)
{
    for (auto& [key, profile] : m_profiles) {
        const bool isDefault = key == name;
        if (profile.isDefault == isDefault)
            continue;
        profile.isDefault = isDefault;
        save(profile);
    }
}

std::wstring ProfileStore::profileXml(const std::wstring& name) const
{
    const Profile* stored = find(name);
    if (!stored)
        return {};
    QDomDocument document;
    document.setContent(qt(storedOrNewXml(*stored)));
    QDomElement profile = profileElement(document);
    QDomElement info = child(profile, QStringLiteral("profileinfo"));
    QDomElement login = child(info, QStringLiteral("login"));
    login.setAttribute(QStringLiteral("name"), qt(stored->name));
    login.setAttribute(
        QStringLiteral("isDefault"), stored->isDefault ? QStringLiteral("true") : QStringLiteral("false"));
    child(info, QStringLiteral("encryption")).setAttribute(QStringLiteral("recovery"), qt(stored->hint));
    QDomElement online = info.firstChildElement(QStringLiteral("online"));
    if (const std::wstring password = onlinePassword(name); !password.empty() && !online.isNull())
        online.setAttribute(QStringLiteral("password"), qt(password));
    return wide(serialized(profile));
}

// The online password is the token of the profile's sign-in: it is kept for
// the next sessions, sealed under the profile's data key when it has one (a
// profile whose key is not open leaves its kept sign-in as it is).
void ProfileStore::keepSignIn(const std::wstring& name) const
{
    const Profile* profile = find(name);
    const crypto::DataKey* key = name == m_keyOwner ? m_key.get() : nullptr;
    if (profile && (profile->key.isNull() || key))
        online::SignIns(m_dataFolder).keep(name, m_onlinePasswords.at(name), key);
}

std::wstring ProfileStore::onlinePassword(const std::wstring& name) const
{
    if (auto it = m_onlinePasswords.find(name); it != m_onlinePasswords.end())
        return it->second;
    return online::SignIns(m_dataFolder).read(name, name == m_keyOwner ? m_key.get() : nullptr);
}

bool ProfileStore::holdsProfiles(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& root : { folder / "profiles", folder }) {
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            if (std::filesystem::is_regular_file(entry.path() / kAccountFile, error))
                return true;
        }
    }
    return false;
}

std::wstring ProfileStore::newProfileXml(const std::wstring& name, const std::wstring& hint, const std::wstring& hostId,
    bool encrypted, const std::wstring& localRoot)
{
    QDomDocument document;
    QDomElement profile = document.createElement(QStringLiteral("profile"));
    QDomElement info = profile.appendChild(document.createElement(QStringLiteral("profileinfo"))).toElement();
    QDomElement login = info.appendChild(document.createElement(QStringLiteral("login"))).toElement();
    login.setAttribute(QStringLiteral("name"), qt(name));
    login.setAttribute(QStringLiteral("hostPlatform"), QStringLiteral("linux"));
    login.setAttribute(QStringLiteral("hostId"), qt(hostId));
    login.setAttribute(QStringLiteral("isDefault"), QStringLiteral("false"));
    QDomElement stats = info.appendChild(document.createElement(QStringLiteral("stats"))).toElement();
    stats.setAttribute(QStringLiteral("fileCount"), QStringLiteral("0"));
    stats.setAttribute(QStringLiteral("dataSize"), QStringLiteral("0"));
    stats.setAttribute(QStringLiteral("lastBackupDate"), QString());
    stats.setAttribute(QStringLiteral("lastMailerBackupDate"), QString());
    stats.setAttribute(QStringLiteral("mailerType"), QString());
    QDomElement encryption = info.appendChild(document.createElement(QStringLiteral("encryption"))).toElement();
    // A profile with a password is an encrypted one.
    encryption.setAttribute(QStringLiteral("doCrypt"), encrypted ? QStringLiteral("true") : QStringLiteral("false"));
    encryption.setAttribute(QStringLiteral("control"), QString());
    encryption.setAttribute(QStringLiteral("controlTest"), QString());
    encryption.setAttribute(QStringLiteral("recovery"), qt(hint));
    // Like the real engine's, a new profile covers the person's files (here
    // the local disk the engine was given); the application's automatic mode
    // then picks the kinds of files in it.
    QDomElement options = profile.appendChild(document.createElement(QStringLiteral("options"))).toElement();
    // The engine's own settings of the profile, at their defaults (three
    // older versions kept, as the settings editor offers first): the
    // application writes the person's choices into this element.
    QDomElement engine = options.appendChild(document.createElement(QStringLiteral("engine"))).toElement();
    engine.setAttribute(QStringLiteral("isSetupDone"), QStringLiteral("false"));
    engine.setAttribute(QStringLiteral("doLiveSync"), QStringLiteral("false"));
    engine.setAttribute(QStringLiteral("doSyncInStart"), QStringLiteral("false"));
    engine.setAttribute(QStringLiteral("nbRevisionToKeep"), QStringLiteral("3"));
    if (!localRoot.empty()) {
        QDomElement rules = options.appendChild(document.createElement(QStringLiteral("syncRules"))).toElement();
        QDomElement rule = rules.appendChild(document.createElement(QStringLiteral("syncRule"))).toElement();
        rule.setAttribute(QStringLiteral("type"), QStringLiteral("FILE"));
        rule.setAttribute(QStringLiteral("location"), QStringLiteral("LOCAL"));
        QDomElement targets = rule.appendChild(document.createElement(QStringLiteral("targets"))).toElement();
        targets.appendChild(document.createElement(QStringLiteral("target")))
            .appendChild(document.createTextNode(QDir::cleanPath(qt(localRoot))));
        rule.appendChild(document.createElement(QStringLiteral("filters")));
    }
    return wide(serialized(profile));
}

std::string ProfileStore::folderName(const std::wstring& name)
{
    // "." is encoded too, so that no name becomes "." or "..".
    return QUrl::toPercentEncoding(qt(name), QByteArray(), QByteArrayLiteral(".")).toStdString();
}

std::filesystem::path ProfileStore::profileFolder(const std::wstring& name) const { return m_root / folderName(name); }

std::wstring ProfileStore::storedOrNewXml(const Profile& profile) const
{
    QDomDocument document;
    if (document.setContent(qt(profile.xml)) && !profileElement(document).isNull())
        return profile.xml;
    // Missing or damaged: a new profile of this computer, as at its creation.
    return newProfileXml(profile.name, profile.hint, m_hostId, !checkPassword(profile.name, {}), m_localRoot);
}

bool ProfileStore::isDamaged(const std::wstring& name) const
{
    const Profile* profile = find(name);
    return profile && profile->damaged;
}

std::optional<std::filesystem::path> ProfileStore::keepDamaged(const std::wstring& name)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end() || !setAside(it->second) || it->second.keptAs.empty())
        return std::nullopt;
    return it->second.keptAs;
}

bool ProfileStore::setAside(Profile& profile) const
{
    if (!profile.damaged)
        return true;
    const std::filesystem::path folder = profileFolder(profile.name);
    const std::filesystem::path damaged = folder / kProfileFile;
    if (!isPresent(damaged)) {
        profile.damaged = false;
        return true;
    }
    // Every damaged file keeps its own name: earlier ones are never replaced.
    for (int number = 1; number < 10000; ++number) {
        std::filesystem::path kept = damaged;
        kept += number == 1 ? std::string(".damaged") : ".damaged." + std::to_string(number);
        if (isPresent(kept))
            continue;
        std::error_code error;
        std::filesystem::rename(damaged, kept, error);
        if (error)
            return false;
        profile.damaged = false;
        profile.keptAs = kept;
        return true;
    }
    return false;
}

void ProfileStore::setMachine(const std::wstring& hostId, const std::wstring& localRoot)
{
    m_hostId = hostId;
    m_localRoot = localRoot;
}

bool ProfileStore::save(Profile& profile) const
{
    const std::filesystem::path folder = profileFolder(profile.name);
    if (!QDir().mkpath(qt(folder)))
        return false;
    // The damaged file is kept as it is, beside the new one.
    if (!setAside(profile))
        return false;
    QDomDocument document;
    QDomElement account = document.createElement(QStringLiteral("account"));
    account.setAttribute(QStringLiteral("name"), qt(profile.name));
    account.setAttribute(QStringLiteral("hint"), qt(profile.hint));
    account.setAttribute(
        QStringLiteral("isDefault"), profile.isDefault ? QStringLiteral("true") : QStringLiteral("false"));
    account.setAttribute(QStringLiteral("salt"), QString::fromStdString(profile.salt));
    account.setAttribute(QStringLiteral("hash"), QString::fromStdString(profile.hash));
    account.setAttribute(QStringLiteral("iterations"), profile.iterations);
    if (!profile.key.isNull()) {
        account.setAttribute(QStringLiteral("keySalt"), QString::fromStdString(profile.key.salt));
        account.setAttribute(QStringLiteral("keyIterations"), profile.key.iterations);
        account.setAttribute(QStringLiteral("key"), QString::fromStdString(profile.key.sealed));
        if (profile.plainCopies)
            account.setAttribute(QStringLiteral("plainCopies"), QStringLiteral("true"));
    }
    document.appendChild(account);
    return writeFile(folder / kProfileFile, qt(profile.xml).toUtf8())
        && writeFile(folder / kAccountFile, document.toByteArray(2));
}

std::optional<ProfileStore::Profile> ProfileStore::loadFolder(const std::filesystem::path& folder) const
{
    QDomDocument document;
    if (!document.setContent(readFile(folder / kAccountFile)))
        return std::nullopt;
    const QDomElement account = document.documentElement();
    if (account.tagName() != QLatin1String("account") || account.attribute(QStringLiteral("name")).isEmpty())
        return std::nullopt;
    Profile profile;
    profile.name = wide(account.attribute(QStringLiteral("name")));
    profile.hint = wide(account.attribute(QStringLiteral("hint")));
    profile.isDefault = account.attribute(QStringLiteral("isDefault")) == QLatin1String("true");
    profile.salt = account.attribute(QStringLiteral("salt")).toStdString();
    profile.hash = account.attribute(QStringLiteral("hash")).toStdString();
    profile.iterations = account.attribute(QStringLiteral("iterations")).toInt();
    if (profile.iterations <= 0)
        return std::nullopt;
    profile.key.salt = account.attribute(QStringLiteral("keySalt")).toStdString();
    profile.key.iterations = account.attribute(QStringLiteral("keyIterations")).toInt();
    profile.key.sealed = account.attribute(QStringLiteral("key")).toStdString();
    profile.plainCopies = account.attribute(QStringLiteral("plainCopies")) == QLatin1String("true");
    const QByteArray xml = readFile(folder / kProfileFile);
    QDomDocument stored;
    profile.damaged = !xml.isEmpty() && (!stored.setContent(xml) || profileElement(stored).isNull());
    // Taken from the parsed document: the file may be in any encoding its
    // declaration names (or UTF-16 with a byte-order mark).
    if (!profile.damaged && !xml.isEmpty())
        profile.xml = wide(serialized(profileElement(stored)));
    return profile;
}

} // namespace vl::engine
