#include "ProfileStore.h"

#include "DriveCopy.h"
#include "OnlineAccounts.h"
#include "PasswordHash.h"

#include <QByteArray>
#include <QDir>
#include <QDomDocument>
#include <QString>
#include <QUrl>

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vl::engine {

using record::profileElement;
using record::serialized;

namespace {

constexpr int kIterations = kPasswordIterations;
// In the data folder: every engine on this computer takes it around reading,
// deciding on and writing the profiles' records.
constexpr char kLockFile[] = "profiles.lock";

QString qt(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring wide(const QString& text) { return text.toStdWString(); }
QString qt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
std::wstring wide(const std::filesystem::path& path) { return qt(path).toStdWString(); }

// Sets `name` on `element`, making it the first child of that name when missing.
QDomElement child(QDomElement parent, const QString& name)
{
    QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
        element = parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
    return element;
}

// The campaigns a person chose not to see again are kept with the profile's
// options: every profile the engine hands out has the list, empty at first
// (profiles stored before it too), in its place after the host and interface
// settings.
void keepCampaignList(QDomElement options)
{
    if (options.isNull())
        return;
    QDomElement marketing = options.firstChildElement(QStringLiteral("marketing"));
    if (marketing.isNull()) {
        marketing = options.ownerDocument().createElement(QStringLiteral("marketing"));
        QDomElement after = options.firstChildElement(QStringLiteral("gui"));
        if (after.isNull())
            after = options.firstChildElement(QStringLiteral("mainHost"));
        if (after.isNull())
            options.insertBefore(marketing, QDomNode());
        else
            options.insertAfter(marketing, after);
    }
    child(marketing, QStringLiteral("blacklist"));
}

bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool hashMatches(const record::Account& account, const std::wstring& password)
{
    if (account.hash.empty())
        return false;
    const std::string hash = hashPassword(password, account.salt, account.iterations);
    return hash.size() == account.hash.size() && CRYPTO_memcmp(hash.data(), account.hash.data(), hash.size()) == 0;
}

void takeSecrets(record::Account& to, const record::Account& from)
{
    to.salt = from.salt;
    to.hash = from.hash;
    to.iterations = from.iterations;
    to.key = from.key;
    to.plainCopies = from.plainCopies;
    // The key is the same data key under either password: a list made for it stays made.
    to.plainListMade = to.plainListMade || from.plainListMade;
    to.hasPassword = from.hasPassword;
    to.secretsRevision = from.secretsRevision;
}

// The next count: a record's counters stop at their largest value, never wrap.
long long next(long long count) { return count < std::numeric_limits<long long>::max() ? count + 1 : count; }

// Which of two records' password checks and keys is the later one: one with a
// sealed key over one without (a profile with a key never loses it), then the
// later password change. Equal: neither is known to be later.
int laterSecrets(const record::Account& a, const record::Account& b)
{
    const auto rank
        = [](const record::Account& account) { return std::make_pair(!account.key.isNull(), account.secretsRevision); };
    return rank(a) > rank(b) ? 1 : rank(a) < rank(b) ? -1 : 0;
}

// The settings come from the newer save, the password check and key from the
// later password change: a record saved more often on a computer that missed a
// password change never brings the old password back. The other side's are
// kept as a spare, for the later side may be a damaged one whose count was
// raised too: the password tells.
void chooseSecrets(ProfileStore::Profile& profile, const std::filesystem::path& mineFolder, const record::Account& mine,
    const std::filesystem::path& theirsFolder, const record::Account& theirs)
{
    profile.secretsFile = mineFolder / record::kAccountFile;
    if (mine.sameSecrets(theirs)) {
        profile.secretsRevision = std::max(mine.secretsRevision, theirs.secretsRevision);
        return;
    }
    const int later = laterSecrets(mine, theirs);
    const bool theirsLater = later < 0;
    if (theirsLater) {
        takeSecrets(profile, theirs);
        profile.hint = theirs.hint; // the hint belongs to the password
        profile.secretsFile = theirsFolder / record::kAccountFile;
    }
    profile.spare = theirsLater ? mine : theirs;
    profile.spareEarlier = later != 0;
    profile.spareFile = (theirsLater ? mineFolder : theirsFolder) / record::kAccountFile;
}

// A password change renews the check's salt and seals the key afresh under a
// salt of its own, so a later record that still shares one of them with the
// earlier one is the earlier one damaged; so is one whose sealed key opens
// under the password its check refuses.
bool damagedNotChanged(const record::Account& later, const record::Account& earlier, const std::wstring& password)
{
    if (later.salt == earlier.salt || later.hash == earlier.hash)
        return true;
    if (!later.key.isNull() && (later.key.salt == earlier.key.salt || later.key.sealed == earlier.key.sealed))
        return true;
    return !later.key.isNull() && crypto::open(later.key, password);
}

// The spare's password check and key opened: the side they replace was damaged.
void spareTaken(ProfileStore::Profile& profile)
{
    takeSecrets(profile, *profile.spare);
    profile.hint = profile.spare->hint; // the hint belongs to the password
    profile.damagedFiles.push_back(profile.secretsFile);
    profile.secretsFile = profile.spareFile;
    profile.spare.reset();
    profile.outOfStep = true;
}

// The profile's own check and key opened: a spare from an earlier password
// change is replaced, any other is damaged; either is kept beside.
void spareLeft(ProfileStore::Profile& profile)
{
    if (!profile.spare)
        return;
    if (profile.spareEarlier)
        profile.replacedFiles.push_back(profile.spareFile);
    else
        profile.damagedFiles.push_back(profile.spareFile);
    profile.spare.reset();
    profile.outOfStep = true;
}

} // namespace

// The records found for one profile name.
struct ProfileStore::Found {
    struct Side {
        std::filesystem::path folder;
        record::Read read;
        [[nodiscard]] bool good() const { return read.state == record::Read::State::Good; }
    };
    std::optional<Side> computer;
    std::optional<Side> drive;
    // Further folders whose record names the same profile.
    std::vector<std::filesystem::path> others;
};

void ProfileStore::setDrive(std::function<std::filesystem::path()> driveRoot, DriveLocator locator)
{
    m_driveRootOf = std::move(driveRoot);
    m_locator = std::move(locator);
}

ProfileStore::Lock::Lock(ProfileStore& store, bool make)
    : m_store(store)
{
    ++m_store.m_lockDepth;
    if (m_store.m_lockFd >= 0 || m_store.m_dataFolder.empty())
        return;
    // Reached without following a link below the data folder; a lock file
    // that is not a regular file is never waited on. Only what writes makes
    // it: before any engine wrote there, a read has nothing to wait for.
    const guarded::Folder data
        = make ? guarded::Folder::make(m_store.m_dataFolder) : guarded::Folder::open(m_store.m_dataFolder);
    const int fd = data.isOpen()
        ? ::openat(data.fd(), kLockFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (make ? O_CREAT : 0), 0600)
        : -1;
    struct stat info {
    };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // A file system without locks has none to give: the records are still
    // read again right before each write.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
    m_store.m_lockFd = fd;
}

ProfileStore::Lock::~Lock()
{
    if (--m_store.m_lockDepth == 0 && m_store.m_lockFd >= 0) {
        ::close(m_store.m_lockFd); // releases the lock
        m_store.m_lockFd = -1;
    }
}

bool ProfileStore::reload(const std::wstring& name)
{
    refresh();
    return find(name) != nullptr;
}

void ProfileStore::applyOpened(Profile& profile) const
{
    if (m_opened && profile.spare && m_opened->name == profile.name && m_opened->sameSecrets(profile))
        spareLeft(profile);
}

void ProfileStore::open(const std::filesystem::path& dataFolder)
{
    close();
    m_root = dataFolder / "profiles";
    m_dataFolder = dataFolder;
    m_said.clear();
    refresh();
}

void ProfileStore::refresh()
{
    const Lock lock(*this, false);
    std::map<std::wstring, Found> found;
    readSide(m_root, true, found);
    const std::filesystem::path driveRoot = m_driveRootOf ? m_driveRootOf() : std::filesystem::path();
    const std::filesystem::path driveProfiles = driveRoot / "profiles";
    // A link there leads to records that are not the drive's: none is listed from it.
    std::error_code error;
    if (!driveRoot.empty() && !samePlace(driveProfiles, m_root) && !std::filesystem::is_symlink(driveProfiles, error))
        readSide(driveProfiles, false, found);
    // A profile whose copies were moved keeps its record with them.
    for (auto& [name, records] : found) {
        const std::filesystem::path slot = driveRecord(name);
        if (!records.drive && !slot.empty() && !samePlace(slot.parent_path(), driveProfiles)
            && !samePlace(slot, m_root / folderName(name)) && record::holdsAccount(slot))
            records.drive = Found::Side{ slot, record::read(slot) };
    }
    m_profiles.clear();
    m_unopenable.clear();
    for (auto& [name, records] : found)
        if (auto profile = choose(name, records)) {
            applyOpened(*profile);
            m_profiles[name] = std::move(*profile);
        }
    // The profiles such a link shows are said as ones that cannot be opened:
    // the drive counts as set up, the list names them and a new profile does
    // not take their names, all for the same reason.
    if (!driveRoot.empty() && !samePlace(driveProfiles, m_root) && std::filesystem::is_symlink(driveProfiles, error))
        for (const auto& entry : std::filesystem::directory_iterator(driveProfiles, error)) {
            if (!entry.is_directory(error) || entry.is_symlink(error) || !record::holdsAccount(entry.path()))
                continue;
            const std::wstring name
                = wide(QUrl::fromPercentEncoding(QByteArray::fromStdString(entry.path().filename().string())));
            if (m_profiles.count(name) || m_unopenable.count(name))
                continue;
            const std::wstring why = L"The profile \"" + name + L"\" cannot be opened: the folder "
                + wide(driveProfiles) + L" on the drive is a link to a folder elsewhere, and the engine neither "
                  L"reads nor writes a profile through a link. Put the folder it leads to in its place, and the "
                  L"profile opens.";
            note({}, why);
            m_unopenable.emplace(name, why);
        }
}

void ProfileStore::readSide(const std::filesystem::path& root, bool computer, std::map<std::wstring, Found>& found)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
        // A link on a drive could lead the engine's writes anywhere.
        if (entry.is_directory(error) && (computer || !entry.is_symlink(error)))
            folders.push_back(entry.path());
    // The same choice whatever order the file system lists them in.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        Found::Side side{ folder, record::read(folder) };
        if (side.read.state == record::Read::State::Absent)
            continue;
        const std::string own = folder.filename().string();
        const std::wstring name = side.good()
            ? side.read.account.name
            : wide(QUrl::fromPercentEncoding(QByteArray::fromStdString(own)));
        const bool canonical = folderName(name) == own;
        if (!side.good() && !canonical) {
            note({}, L"A profile record in " + wide(folder) + L" could not be read because " + side.read.problem
                    + L": it is left as it is");
            continue;
        }
        Found& records = found[name];
        auto& slot = computer ? records.computer : records.drive;
        const bool isSlot = computer ? canonical || (!slot && !records.computer) : samePlace(folder, driveRecord(name));
        if (!isSlot || (slot && !computer)) {
            records.others.push_back(folder);
            continue;
        }
        if (slot)
            records.others.push_back(slot->folder); // an earlier stand-in for the own folder
        slot = std::move(side);
    }
}

std::optional<ProfileStore::Profile> ProfileStore::choose(const std::wstring& name, Found& found)
{
    const auto& computer = found.computer;
    const auto& drive = found.drive;
    const bool computerGood = computer && computer->good();
    const bool driveGood = drive && drive->good();
    const std::wstring owner = computerGood || driveGood ? name : std::wstring();
    for (const auto& other : found.others)
        note(owner, L"Another record names the profile \"" + name + L"\": it is left as it is in " + wide(other)
                + L" and is not this profile");
    if (owner.empty()) {
        for (const auto* side : { computer ? &*computer : nullptr, drive ? &*drive : nullptr }) {
            if (!side)
                continue;
            const std::wstring why = L"The record of the profile \"" + name + L"\" in " + wide(side->folder)
                + L" could not be read because " + side->read.problem
                + L": the profile cannot be opened, and the record is left as it is. Its backups stay where they "
                  L"are: you can put a good copy of the record back in that folder, or make a new profile with "
                  L"another name.";
            note({}, why);
            m_unopenable.emplace(name, why);
        }
        return std::nullopt;
    }
    const bool sameProfile = computerGood && driveGood && !computer->read.account.id.empty()
        && computer->read.account.id == drive->read.account.id;
    // The newer of two records of one profile; else this computer's.
    const bool fromDrive
        = !computerGood || (sameProfile && drive->read.account.revision > computer->read.account.revision);
    const Found::Side& primary = fromDrive ? *drive : *computer;
    const Found::Side* other = fromDrive ? (computer ? &*computer : nullptr) : (drive ? &*drive : nullptr);
    Profile profile;
    static_cast<record::Account&>(profile) = primary.read.account;
    profile.xml = primary.read.xml;
    profile.folder = computer ? computer->folder : std::filesystem::path();
    profile.isDefault = computerGood && computer->read.account.isDefault; // a choice of this computer
    if (computerGood && driveGood && !sameProfile) {
        profile.driveTaken = true;
        note(name, L"The drive holds the record of another profile named \"" + name + L"\" in "
                + wide(drive->folder) + L": it is left as it is, and this computer's profile is not kept beside it");
    } else if (other && other->good()) {
        const record::Account& account = other->read.account;
        chooseSecrets(profile, primary.folder, primary.read.account, other->folder, account);
        // Made on either side is made: a record that missed it never has the list made again.
        profile.plainListMade = profile.plainListMade || (profile.plainCopies && account.plainListMade);
        if (primary.read.xmlDamaged && !other->read.xmlDamaged && !other->read.xml.empty()) {
            profile.xml = other->read.xml;
            profile.damagedFiles.push_back(primary.folder / record::kProfileFile);
        }
        if (other->read.xmlDamaged)
            profile.damagedFiles.push_back(other->folder / record::kProfileFile);
        profile.outOfStep = !profile.damagedFiles.empty() || account.revision != primary.read.account.revision
            || !account.sameSecrets(primary.read.account)
            || account.secretsRevision != primary.read.account.secretsRevision || other->read.xml != profile.xml
            || account.hint != profile.hint || account.plainListMade != profile.plainListMade;
    } else if (other) {
        // Damaged on one side: written again from the other at the next open.
        profile.outOfStep = true;
        profile.damagedFiles.push_back(other->folder / record::kAccountFile);
        if (other->read.xmlDamaged)
            profile.damagedFiles.push_back(other->folder / record::kProfileFile);
    } else {
        profile.outOfStep = fromDrive || !driveRecord(name).empty();
    }
    if (profile.xml.empty() && primary.read.xmlDamaged) {
        profile.damaged = true;
        profile.damagedFiles.insert(profile.damagedFiles.begin(), primary.folder / record::kProfileFile);
    }
    return profile;
}

void ProfileStore::inform(const std::wstring& name, const std::wstring& text)
{
    auto& pending = m_information[name];
    if (!m_said.count(text) && std::find(pending.begin(), pending.end(), text) == pending.end())
        pending.push_back(text);
}

std::vector<std::wstring> ProfileStore::takeInformation(const std::wstring& name)
{
    std::vector<std::wstring> texts;
    auto it = m_information.find(name);
    if (it == m_information.end())
        return texts;
    for (auto& text : it->second)
        if (m_said.insert(text).second)
            texts.push_back(std::move(text));
    m_information.erase(it);
    return texts;
}

void ProfileStore::note(const std::wstring& name, const std::wstring& text)
{
    auto& pending = m_notices[name];
    if (!m_said.count(text) && std::find(pending.begin(), pending.end(), text) == pending.end())
        pending.push_back(text);
}

std::vector<std::wstring> ProfileStore::takeNotices(const std::wstring& name)
{
    std::vector<std::wstring> texts;
    auto it = m_notices.find(name);
    if (it == m_notices.end())
        return texts;
    for (auto& text : it->second)
        if (m_said.insert(text).second)
            texts.push_back(std::move(text));
    m_notices.erase(it);
    return texts;
}

void ProfileStore::close()
{
    m_profiles.clear();
    m_unopenable.clear();
    m_onlinePasswords.clear();
    m_notices.clear();
    m_information.clear();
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

bool ProfileStore::isOnThisComputer(const std::wstring& name) const
{
    const Profile* profile = find(name);
    return profile && !profile->folder.empty();
}

ProfileStore::CreateResult ProfileStore::create(const std::wstring& name, const std::wstring& password,
    const std::wstring& hint, const std::wstring& hostId, const std::wstring& localRoot)
{
    if (qt(name).trimmed().isEmpty() || !record::carriable(qt(name)) || !record::carriable(qt(hint)))
        return CreateResult::Invalid;
    const Lock lock(*this);
    const std::filesystem::path onDrive = driveRecord(name);
    if (m_profiles.count(name) || std::filesystem::exists(profileFolder(name))
        || (!onDrive.empty() && record::holdsAccount(onDrive)))
        return CreateResult::Existing;
    Profile profile;
    profile.name = name;
    profile.hint = hint;
    profile.id = randomHex(16);
    profile.hasPassword = !password.empty();
    profile.iterations = kIterations;
    profile.salt = newSalt();
    profile.hash = hashPassword(password, profile.salt, profile.iterations);
    profile.xml = newProfileXml(name, hint, hostId, !password.empty(), localRoot);
    m_lastFailure = L"its password check and key could not be made";
    if (!password.empty()) {
        drive::reachedPoint("key-from-password");
        const crypto::Key key = crypto::DataKey::random();
        const auto sealed = key ? crypto::seal(*key, password) : std::nullopt;
        if (!sealed)
            return CreateResult::Failed;
        profile.key = *sealed;
    }
    if (profile.id.empty() || profile.salt.empty() || profile.hash.empty())
        return CreateResult::Failed;
    errno = 0;
    if (!write(profile, true)) {
        m_lastFailure = writeFailure(profileFolder(name), errno);
        return CreateResult::Failed;
    }
    m_profiles[name] = std::move(profile);
    return CreateResult::Created;
}

bool ProfileStore::remove(const std::wstring& name)
{
    const Lock lock(*this, false);
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    const std::filesystem::path folder = it->second.folder.empty() ? profileFolder(name) : it->second.folder;
    if (!drive::removeFolder(qt(folder)))
        return false;
    // Its record beside copies moved elsewhere goes too, or the profile would come back.
    const std::filesystem::path onDrive = driveRecord(name);
    if (!it->second.driveTaken && !onDrive.empty()) {
        // Never through a link on the way: what it leads to is not this profile's.
        const guarded::Folder drive = sideFolder(onDrive, false);
        for (const char* file : { record::kAccountFile, record::kProfileFile })
            if (drive.isOpen())
                ::unlinkat(drive.fd(), file, 0);
    }
    m_profiles.erase(it);
    m_onlinePasswords.erase(name);
    online::SignIns(m_dataFolder).forget(name);
    if (m_keyOwner == name)
        forgetKey();
    if (current == name)
        current.clear();
    return true;
}

bool ProfileStore::checkPassword(const std::wstring& name, const std::wstring& password)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    Profile& profile = it->second;
    if (hashMatches(profile, password))
        return true;
    // One side's check was damaged: the other, of the same record, still knows
    // the password. An earlier password's check only opens a later record
    // shown damaged: a password changed since is never undone.
    if (!profile.spare || !hashMatches(*profile.spare, password)
        || (profile.spareEarlier && !damagedNotChanged(profile, *profile.spare, password)))
        return false;
    spareTaken(profile);
    note(name, L"The password check of the profile \"" + name
            + L"\" was damaged in one of its two records: it was taken from the other");
    return true;
}

bool ProfileStore::changePassword(const std::wstring& name, const std::wstring& password, const std::wstring& hint)
{
    m_lastFailure.clear();
    if (!m_profiles.count(name) || !record::carriable(qt(hint)))
        return false;
    // The same data key, sealed under the new password: earlier copies stay readable.
    crypto::Key key = m_keyOwner == name ? m_key : nullptr;
    bool firstKey = false;
    const bool changed = save(name, [&](Profile& profile) {
        if (!profile.key.isNull() && !key)
            return false;
        firstKey = profile.key.isNull() && (key || !password.empty());
        if (!key && !password.empty()) {
            key = crypto::DataKey::random();
            profile.plainCopies = true;
        }
        if (key) {
            const auto sealed = crypto::seal(*key, password);
            if (!sealed)
                return false;
            profile.key = *sealed;
        }
        profile.salt = newSalt();
        profile.iterations = kIterations;
        profile.hash = hashPassword(password, profile.salt, profile.iterations);
        profile.hint = hint;
        profile.hasPassword = !password.empty();
        profile.secretsRevision = next(profile.secretsRevision);
        profile.spare.reset();
        return !profile.salt.empty() && !profile.hash.empty();
    });
    if (!changed)
        return false;
    if (key) {
        m_keyOwner = name;
        m_key = std::move(key);
    }
    m_opened = static_cast<const record::Account&>(m_profiles.at(name));
    if (firstKey && m_key) {
        // The sign-in kept in the clear while there was nothing to seal it
        // under is sealed now; one that cannot be sealed is not left in the clear.
        const online::SignIns signIns(m_dataFolder);
        const auto known = m_onlinePasswords.find(name);
        const std::wstring token
            = known != m_onlinePasswords.end() ? known->second : signIns.read(name, false, nullptr).token;
        if (!signIns.keep(name, token, m_key.get()))
            signIns.forget(name);
    }
    return true;
}

bool ProfileStore::unlock(const std::wstring& name, const std::wstring& password)
{
    forgetKey();
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    Profile& profile = it->second;
    crypto::Key key;
    if (!profile.key.isNull()) {
        drive::reachedPoint("key-from-password");
        key = crypto::open(profile.key, password);
        // One side's sealed key was damaged: the other side's opens.
        if (!key && profile.spare && !profile.spare->key.isNull()) {
            key = crypto::open(profile.spare->key, password);
            if (!key)
                return false;
            spareTaken(profile);
            note(name, L"The sealed key of the profile \"" + name
                    + L"\" was damaged in one of its two records: it was taken from the other");
        }
        if (!key)
            return false;
    } else if (!password.empty()) {
        // A password but no sealed key: the record lost it. A new key would
        // leave every earlier copy unreadable; the records stay as they are.
        return false;
    }
    if (profile.spare && !profile.spareEarlier)
        note(name, L"One of the two records of the profile \"" + name
                + L"\" held a damaged password check or sealed key: it was written again from the other");
    // The other side's differs and does not open: set aside, written again from this one.
    spareLeft(profile);
    m_keyOwner = name;
    m_key = std::move(key);
    m_opened = static_cast<const record::Account&>(profile);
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

bool ProfileStore::plainListMade(const std::wstring& name) const
{
    const Profile* profile = find(name);
    return profile && profile->plainCopies && profile->plainListMade;
}

bool ProfileStore::markPlainListMade(const std::wstring& name)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end() || !it->second.plainCopies)
        return false;
    if (it->second.plainListMade)
        return true;
    return save(name, [](Profile& profile) {
        profile.plainListMade = true;
        return true;
    });
}

void ProfileStore::forgetKey()
{
    m_keyOwner.clear();
    m_key.reset();
    m_opened.reset();
}

bool ProfileStore::update(const std::wstring& name, const std::wstring& profileXml)
{
    m_lastFailure.clear();
    if (!m_profiles.count(name))
        return false;
    // Nested deeper than a record reads, it would be stored only to read as
    // damaged; far deeper, writing it out would exhaust the stack.
    QDomDocument document;
    if (!record::shallow(qt(profileXml)) || !document.setContent(qt(profileXml)))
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
    const std::wstring xml = wide(serialized(profile));
    // Stored only as it will read again.
    return record::carriable(qt(xml)) && save(name, [&xml](Profile& changed) {
        changed.xml = xml;
        return true;
    });
}

bool ProfileStore::recordBackup(
    const std::wstring& name, const std::wstring& date, long long fileCount, long long dataSize)
{
    return save(name, [&](Profile& changed) {
        QDomDocument document;
        document.setContent(qt(storedOrNewXml(changed)));
        QDomElement stats
            = child(child(profileElement(document), QStringLiteral("profileinfo")), QStringLiteral("stats"));
        stats.setAttribute(QStringLiteral("lastBackupDate"), qt(date));
        stats.setAttribute(QStringLiteral("fileCount"), QString::number(fileCount));
        stats.setAttribute(QStringLiteral("dataSize"), QString::number(dataSize));
        changed.xml = wide(serialized(profileElement(document)));
        return true;
    });
}

ProfileStore ProfileStore::detached(const std::wstring& name) const
{
    ProfileStore copy;
    copy.m_root = m_root;
    copy.m_dataFolder = m_dataFolder;
    copy.m_hostId = m_hostId;
    copy.m_localRoot = m_localRoot;
    copy.m_opened = m_opened;
    copy.m_said = m_said;
    copy.current = current;
    if (const auto it = m_profiles.find(name); it != m_profiles.end())
        copy.m_profiles.emplace(name, it->second);
    // Where the drive and the profile's record on it are now: the copy never asks the engine.
    const std::filesystem::path driveRoot = m_driveRootOf ? m_driveRootOf() : std::filesystem::path();
    const std::filesystem::path record = driveRecord(name);
    copy.m_driveRootOf = [driveRoot] { return driveRoot; };
    copy.m_locator = [name, record](const std::wstring& asked) { return asked == name ? record : std::filesystem::path(); };
    return copy;
}

void ProfileStore::rejoin(ProfileStore& detached, const std::wstring& name)
{
    const auto mine = m_profiles.find(name);
    const auto theirs = detached.m_profiles.find(name);
    if (mine != m_profiles.end() && theirs == detached.m_profiles.end())
        endDeleted(name); // its records went from both sides
    // Only what it wrote replaces the session's view; a save here since read
    // that and wrote after it, and its view stays.
    else if (mine != m_profiles.end() && theirs->second.revision > mine->second.revision)
        mine->second = std::move(theirs->second);
    for (const auto& [owner, texts] : detached.m_notices)
        for (const std::wstring& text : texts)
            note(owner, text);
    for (const auto& [owner, texts] : detached.m_information)
        for (const std::wstring& text : texts)
            inform(owner, text);
    m_unopenable.insert(detached.m_unopenable.begin(), detached.m_unopenable.end());
    m_lastFailure = detached.m_lastFailure;
}

void ProfileStore::forgetRemoved(const std::wstring& name)
{
    m_profiles.erase(name);
    m_onlinePasswords.erase(name);
    if (m_keyOwner == name)
        forgetKey();
    if (current == name)
        current.clear();
}

bool ProfileStore::driveHoldsAnother(const std::wstring& name) const
{
    const Profile* profile = find(name);
    const std::filesystem::path onDrive = driveRecord(name);
    if (!profile || profile->id.empty() || onDrive.empty() || (!profile->folder.empty() && samePlace(onDrive, profile->folder)))
        return false;
    const record::Read read = record::read(sideFolder(onDrive, false));
    return read.state == record::Read::State::Good && !read.account.id.empty() && read.account.id != profile->id;
}

void ProfileStore::setDefault(const std::wstring& name)
{
    for (const auto& known : names()) {
        const bool isDefault = known == name;
        if (m_profiles.at(known).isDefault != isDefault)
            (void)save(known, [isDefault](Profile& changed) {
                changed.isDefault = isDefault;
                return true;
            });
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
    QDomElement encryption = child(info, QStringLiteral("encryption"));
    encryption.setAttribute(QStringLiteral("recovery"), qt(stored->hint));
    // Whether it has a password is the record's word, however the password
    // came (the command line changes no profile XML): the login window asks
    // for one exactly when the profile needs it.
    encryption.setAttribute(
        QStringLiteral("doCrypt"), stored->hasPassword ? QStringLiteral("true") : QStringLiteral("false"));
    keepCampaignList(profile.firstChildElement(QStringLiteral("options")));
    QDomElement online = info.firstChildElement(QStringLiteral("online"));
    // Only a token the answer can carry: one that cannot is no sign-in.
    if (const std::wstring password = onlinePassword(name); online::carriableToken(password) && !online.isNull())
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
    const Profile* profile = find(name);
    return online::SignIns(m_dataFolder)
        .read(name, profile && !profile->key.isNull(), name == m_keyOwner ? m_key.get() : nullptr)
        .token;
}

void ProfileStore::checkSignIn(const std::wstring& name)
{
    const Profile* profile = find(name);
    if (!profile || m_onlinePasswords.count(name))
        return;
    const auto kept = online::SignIns(m_dataFolder)
                          .read(name, !profile->key.isNull(), name == m_keyOwner ? m_key.get() : nullptr);
    if (!kept.damage.empty())
        note(name, L"The online sign-in kept for the profile \"" + name + L"\" is damaged (" + kept.damage
                + L"): it is not used, sign in to the online account again");
}

bool ProfileStore::holdsProfiles(const std::filesystem::path& folder)
{
    std::error_code error;
    // A record that does not read counts too: the drive is not an empty one,
    // and its list says why that profile cannot be opened.
    for (const auto& root : { folder / "profiles", folder }) {
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            if (entry.is_directory(error) && !entry.is_symlink(error) && record::holdsAccount(entry.path()))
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
    keepCampaignList(options);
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

std::filesystem::path ProfileStore::driveRecord(const std::wstring& name) const
{
    return m_locator ? m_locator(name) : std::filesystem::path();
}

std::wstring ProfileStore::storedOrNewXml(const Profile& profile) const
{
    QDomDocument document;
    if (document.setContent(qt(profile.xml)) && !profileElement(document).isNull())
        return profile.xml;
    // Missing or damaged: a new profile of this computer, as at its creation.
    return newProfileXml(profile.name, profile.hint, m_hostId, profile.hasPassword, m_localRoot);
}

bool ProfileStore::isDamaged(const std::wstring& name) const
{
    const Profile* profile = find(name);
    return profile && profile->damaged;
}

std::optional<std::filesystem::path> ProfileStore::keepDamaged(const std::wstring& name)
{
    const Lock lock(*this, false);
    auto it = m_profiles.find(name);
    if (it == m_profiles.end() || !it->second.damaged || it->second.damagedFiles.empty())
        return std::nullopt;
    Profile& profile = it->second;
    const std::filesystem::path file = profile.damagedFiles.front();
    const guarded::Folder at = sideFolder(file.parent_path(), false);
    const std::string own = file.filename().string();
    if (at.isOpen() && !at.holds(own)) {
        profile.damagedFiles.erase(profile.damagedFiles.begin());
        profile.damaged = false;
        return std::nullopt;
    }
    const auto kept = record::setAside(at, own, record::Kept::Damaged);
    if (!kept)
        return std::nullopt;
    profile.damagedFiles.erase(profile.damagedFiles.begin());
    profile.damaged = false;
    profile.keptAs = file.parent_path() / *kept;
    return profile.keptAs;
}

void ProfileStore::settle(const std::wstring& name)
{
    auto it = m_profiles.find(name);
    if (it == m_profiles.end() || (!it->second.outOfStep && it->second.damagedFiles.empty()))
        return;
    (void)save(name, [](Profile&) { return true; });
}

void ProfileStore::setMachine(const std::wstring& hostId, const std::wstring& localRoot)
{
    m_hostId = hostId;
    m_localRoot = localRoot;
}

guarded::Folder ProfileStore::sideFolder(const std::filesystem::path& folder, bool create) const
{
    const auto isBelow = [&folder](const std::filesystem::path& root) {
        if (root.empty())
            return false;
        const std::filesystem::path relative = folder.lexically_normal().lexically_relative(root.lexically_normal());
        return !relative.empty() && *relative.begin() != "..";
    };
    // A record in the data folder is reached from the data folder, one on the
    // drive from the drive folder; a folder the person moved the copies to is
    // a root of its own.
    const std::filesystem::path driveRoot = m_driveRootOf ? m_driveRootOf() : std::filesystem::path();
    const std::filesystem::path root = isBelow(m_root) ? m_dataFolder : isBelow(driveRoot) ? driveRoot : folder;
    // A fresh account has no data home yet: what is missing above the
    // engine's own folder is made too (never a drive's folders above its own).
    if (create && root == m_dataFolder && !guarded::Folder::make(m_dataFolder).isOpen())
        return {};
    return guarded::Folder::reach(root, folder, create);
}

bool ProfileStore::save(const std::wstring& name, const std::function<bool(Profile&)>& change)
{
    const Lock lock(*this);
    m_lastFailure.clear();
    auto it = m_profiles.find(name);
    if (it == m_profiles.end())
        return false;
    Profile changed = it->second;
    const Reread read = reread(changed);
    if (read == Reread::Gone)
        endDeleted(name);
    if (read != Reread::Read || !change(changed))
        return false;
    drive::reachedPoint("record-write");
    errno = 0;
    if (!write(changed)) {
        m_lastFailure = writeFailure(changed.folder.empty() ? profileFolder(name) : changed.folder, errno);
        return false;
    }
    m_profiles[name] = std::move(changed);
    return true;
}

std::wstring ProfileStore::writeFailure(const std::filesystem::path& folder, int error) const
{
    // The engine reaches its own folders without following a link: one in
    // the way is the cause, and the person can take it away.
    std::filesystem::path step = m_dataFolder;
    const std::filesystem::path relative = folder.lexically_normal().lexically_relative(m_dataFolder.lexically_normal());
    if (!m_dataFolder.empty() && !relative.empty() && *relative.begin() != "..") {
        for (const auto& part : relative) {
            step /= part;
            std::error_code ignored;
            if (std::filesystem::is_symlink(step, ignored))
                return L"the folder " + wide(step) + L" on this computer is a link, and the engine writes the "
                       L"record of a profile only in a folder of its own. Remove the link, or put the folder it "
                       L"leads to in its place, and try again.";
        }
    }
    return L"its record could not be written in " + wide(folder)
        + (error ? L" (" + wide(QString::fromLocal8Bit(std::strerror(error))) + L")" : std::wstring());
}

void ProfileStore::endDeleted(const std::wstring& name)
{
    m_lastFailure = L"it was deleted since it was opened (its records are gone from this computer and from its "
                    L"drive): it is closed, and nothing of it was written again";
    note({}, L"The profile \"" + name + L"\" was deleted while it was open here: it was closed, and nothing of it "
                                      L"was written again");
    m_profiles.erase(name);
    m_onlinePasswords.erase(name);
    if (m_keyOwner == name)
        forgetKey();
    if (current == name)
        current.clear();
}

// Another computer, another engine on this data folder, or another drive at
// the same place may have written either side since the last list.
ProfileStore::Reread ProfileStore::reread(Profile& profile)
{
    const Profile session = profile;
    const std::filesystem::path computerFolder = profile.folder.empty() ? profileFolder(profile.name) : profile.folder;
    const std::filesystem::path driveFolder = driveRecord(profile.name);
    Found found;
    // A side not reached (a link or a file on the way) may still hold its record.
    bool unreached = false;
    // False when the side holds another profile's record.
    const auto readAgain = [&](const std::filesystem::path& folder, std::optional<Found::Side>& slot) {
        const guarded::Folder at = sideFolder(folder, false);
        unreached = unreached || (!at.isOpen() && errno != ENOENT);
        Found::Side side{ folder, record::read(at) };
        if (side.read.state == record::Read::State::Absent)
            return true;
        if (side.good() && !session.id.empty() && !side.read.account.id.empty() && side.read.account.id != session.id)
            return false;
        slot = std::move(side);
        return true;
    };
    if (!readAgain(computerFolder, found.computer))
        return Reread::Taken;
    bool driveTaken = false;
    if (!driveFolder.empty() && !samePlace(driveFolder, computerFolder))
        driveTaken = !readAgain(driveFolder, found.drive);
    if (!found.computer && !found.drive && !driveTaken && !unreached)
        return Reread::Gone;
    std::optional<Profile> fresh = choose(profile.name, found);
    if (!fresh) {
        // Neither side reads: the session's view is written, and what is
        // there is set aside, never written over.
        fresh = session;
        for (const auto* side : { &found.computer, &found.drive }) {
            if (!*side)
                continue;
            fresh->damagedFiles.push_back((*side)->folder / record::kAccountFile);
            if ((*side)->read.xmlDamaged)
                fresh->damagedFiles.push_back((*side)->folder / record::kProfileFile);
        }
    }
    if (driveTaken) {
        fresh->driveTaken = true;
        note(profile.name, L"The drive holds the record of another profile named \"" + profile.name + L"\" in "
                + wide(driveFolder) + L": it is left as it is, and this computer's profile is not kept beside it");
    }
    // The password told this session which of two differing sides is good.
    const auto listed = [](const std::vector<std::filesystem::path>& files, const std::filesystem::path& file) {
        return std::any_of(files.begin(), files.end(), [&](const auto& known) { return samePlace(known, file); });
    };
    if (fresh->spare && !session.spare) {
        if (session.sameSecrets(*fresh)
            && (listed(session.replacedFiles, fresh->spareFile) || listed(session.damagedFiles, fresh->spareFile)))
            spareLeft(*fresh);
        else if (session.sameSecrets(*fresh->spare) && listed(session.damagedFiles, fresh->secretsFile))
            spareTaken(*fresh);
    }
    applyOpened(*fresh);
    for (const auto& file : session.damagedFiles)
        if (!listed(fresh->damagedFiles, file) && !listed(fresh->replacedFiles, file))
            fresh->damagedFiles.push_back(file);
    for (const auto& file : session.replacedFiles)
        if (!listed(fresh->damagedFiles, file) && !listed(fresh->replacedFiles, file))
            fresh->replacedFiles.push_back(file);
    if (fresh->keptAs.empty())
        fresh->keptAs = session.keptAs;
    profile = std::move(*fresh);
    return Reread::Read;
}

bool ProfileStore::write(Profile& profile, bool onDrive)
{
    const std::filesystem::path folder = profile.folder.empty() ? profileFolder(profile.name) : profile.folder;
    const guarded::Folder computer = sideFolder(folder, true);
    if (!computer.isOpen())
        return false;
    // Damaged files are kept as they are, beside the new ones.
    while (!profile.damagedFiles.empty()) {
        const std::filesystem::path file = profile.damagedFiles.front();
        const guarded::Folder at = sideFolder(file.parent_path(), false);
        const std::string own = file.filename().string();
        if (at.holds(own)) {
            const auto kept = record::setAside(at, own, record::Kept::Damaged);
            if (!kept)
                return false;
            const std::filesystem::path keptAs = file.parent_path() / *kept;
            if (profile.damaged)
                profile.keptAs = keptAs;
            else
                note(profile.name, L"The file " + wide(file) + L" of the profile \"" + profile.name
                        + L"\" was damaged: it is kept as " + wide(keptAs)
                        + L", and the profile's record was written again from its other copy");
        }
        profile.damaged = false;
        profile.damagedFiles.erase(profile.damagedFiles.begin());
    }
    // A record whose password a later change replaced is kept beside the new
    // one: the person's own change, said as such.
    while (!profile.replacedFiles.empty()) {
        const std::filesystem::path file = profile.replacedFiles.front();
        const guarded::Folder at = sideFolder(file.parent_path(), false);
        const std::string own = file.filename().string();
        if (at.holds(own)) {
            const auto kept = record::setAside(at, own, record::Kept::Replaced);
            if (!kept)
                return false;
            inform(profile.name,
                L"The password of the profile \"" + profile.name
                    + L"\" was changed on another computer: the record " + wide(file)
                    + L" that held the earlier password is kept as " + wide(file.parent_path() / *kept)
                    + L", and the record was written again with the new password");
        }
        profile.replacedFiles.erase(profile.replacedFiles.begin());
    }
    if (profile.id.empty())
        profile.id = randomHex(16); // a record from before: one profile from now on, on both sides
    profile.revision = next(profile.revision);
    const std::wstring xml = storedOrNewXml(profile);
    // A side whose password check and key the password has not told apart
    // yet keeps them: either may be the good one.
    const auto accountFor = [&profile](const std::filesystem::path& side) {
        record::Account account = profile;
        if (profile.spare && samePlace(side / record::kAccountFile, profile.spareFile)) {
            takeSecrets(account, *profile.spare);
            account.hint = profile.spare->hint;
        }
        return account;
    };
    if (profile.id.empty() || !record::write(computer, accountFor(folder), xml))
        return false;
    profile.folder = folder;
    profile.xml = xml;
    // Beside its copies too, unless the drive's record there is another
    // profile's, or a link on the way would lead the record off the drive.
    const std::filesystem::path driveSide = driveRecord(profile.name);
    profile.outOfStep = profile.spare.has_value();
    if (!profile.driveTaken && !driveSide.empty() && !samePlace(driveSide, folder)) {
        const guarded::Folder drive = sideFolder(driveSide, onDrive);
        if (!drive.isOpen() && errno != ENOENT)
            note(profile.name, L"The folder " + wide(driveSide) + L" of the profile \"" + profile.name
                    + L"\" on the drive is reached through a link or a file: its record is not written there");
        profile.outOfStep = !drive.isOpen() || !record::write(drive, accountFor(driveSide), xml) || profile.spare;
    }
    return true;
}

} // namespace vl::engine
