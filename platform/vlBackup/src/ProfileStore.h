#pragma once

// The engine's backup profiles. Each profile's record (ProfileRecord.h) is
// kept twice: in the engine's data folder,
//   <data>/profiles/<name, percent-encoded>/
// and beside its copies on its drive (the profile's backup folder), so that
// the drive alone, on a computer that never saw it, lists the profile and
// opens it with its password. A record that is missing, stale or damaged on
// one side is written again from the other when the profile is opened.
// Passwords are never stored: a PBKDF2-HMAC-SHA256 hash with a random salt
// serves the check. A profile with a password has a data key for its copies
// (FileCrypto.h), stored only sealed under the password and opened for the
// session when the profile is opened. The online password inside the profile
// XML is the token of its online sign-in: written to disk empty, kept apart
// (online::SignIns, sealed under the data key). A file
// that does not read is set aside, never overwritten: "<file>.damaged", then
// ".damaged.2" and so on. Two records naming one profile never merge: the
// profile's own folder wins, the other is left as it is and said. Of the two
// records of one profile, the newer save gives the settings and the newer
// password change the password check and key: a record saved more often
// elsewhere never undoes a password change, and one whose password is
// replaced is kept aside too (".replaced": the person's own change). Every
// save reads both records again first and merges them the same way, so the
// view read at the last list is never written over a newer record or over
// another profile's; both sides are reached from their own root (the data
// folder, the drive folder) without following a link. A profile's state is
// decided in one place (choose) from its two records as read at that moment,
// under one lock that every engine on this computer takes around read,
// decide and write (the program and the tray agent share a data folder): at
// a list, a login and every save alike.

#include "FileCrypto.h"
#include "GuardedFolder.h"
#include "ProfileRecord.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vl::engine {

class ProfileStore
{
public:
    enum class CreateResult { Created, Existing, Invalid, Failed };

    struct Profile : record::Account {
        std::wstring xml; // as stored, online password blanked
        // No side holds a profile XML that reads: it opens with new settings.
        bool damaged = false;
        // Where the damaged profile XML was set aside.
        std::filesystem::path keptAs;
        // Its record on this computer (empty: none yet, it came from the drive).
        std::filesystem::path folder;
        // The drive's record is another profile's: never written over.
        bool driveTaken = false;
        // The two sides do not hold the same record: written again at the next open.
        bool outOfStep = false;
        // Damaged files of its records, set aside at the next save.
        std::vector<std::filesystem::path> damagedFiles;
        // The other side's password check and key where they differ: kept
        // until the password tells which side is good. Where neither is known
        // to be later, what the password opens is the good one; where the
        // spare is the earlier, it is only taken when the later side is shown
        // damaged, never over a password changed since.
        std::optional<record::Account> spare;
        bool spareEarlier = false;
        std::filesystem::path secretsFile; // the account file the secrets came from
        std::filesystem::path spareFile; // and the spare's
        // Account files holding an older password, set aside at the next save.
        std::vector<std::filesystem::path> replacedFiles;
    };

    // Where a profile's record lies on its drive; empty when the drive is not there.
    using DriveLocator = std::function<std::filesystem::path(const std::wstring& name)>;
    // `driveRoot` gives the drive folder whose "profiles" folder holds records.
    void setDrive(std::function<std::filesystem::path()> driveRoot, DriveLocator locator);

    // Chooses the folder and reads every profile stored in it and on the drive.
    void open(const std::filesystem::path& dataFolder);
    // Reads both sides again (a drive may have come or gone); the session stays.
    void refresh();
    // Reads the profile's two records again, as a login takes them; false
    // when it is not there (then its name may be among unopenable()).
    bool reload(const std::wstring& name);

    // Holds the lock of the profiles' records while it lives: what is read
    // under it is what is decided on and written. Taken again inside, it is
    // the same lock.
    class Lock
    {
    public:
        // Without `make`, neither the data folder nor the lock file is made
        // for it: where no engine wrote yet, there is nothing to wait for.
        explicit Lock(ProfileStore& store, bool make = true);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ProfileStore& m_store;
    };
    // Forgets the loaded profiles and the session state (not the files).
    void close();

    [[nodiscard]] std::vector<std::wstring> names() const;
    // Profiles whose records are there but none reads: each name, and why it
    // cannot be opened. Not among names(): they are listed, never opened.
    [[nodiscard]] const std::map<std::wstring, std::wstring>& unopenable() const { return m_unopenable; }
    [[nodiscard]] const Profile* find(const std::wstring& name) const;
    // The profile has a record on this computer (not only on a drive).
    [[nodiscard]] bool isOnThisComputer(const std::wstring& name) const;

    // `localRoot`, when given, is the folder the new profile's local rule covers.
    CreateResult create(const std::wstring& name, const std::wstring& password, const std::wstring& hint,
        const std::wstring& hostId, const std::wstring& localRoot = {});
    // Why the last create() answered Failed, or the last save of a profile
    // (its settings, its password) was refused, in English; empty when unknown.
    [[nodiscard]] const std::wstring& lastFailure() const { return m_lastFailure; }
    // Forgets the profile and removes its folder and its record on the drive;
    // false when the folder is not entirely gone (the profile is then kept).
    bool remove(const std::wstring& name);
    // Heals the profile's password check from the other side when only that one accepts.
    bool checkPassword(const std::wstring& name, const std::wstring& password);
    bool changePassword(const std::wstring& name, const std::wstring& password, const std::wstring& hint);
    // Stores a profile XML for `name`; false when the text holds no profile
    // element or would not read back as given.
    bool update(const std::wstring& name, const std::wstring& profileXml);
    // Stores the figures of the profile's last backup ("stats" of its XML).
    bool recordBackup(const std::wstring& name, const std::wstring& date, long long fileCount, long long dataSize);
    // For a save that must not hold the engine's state lock while it reads
    // and writes (a run's figures, on the run's thread): a copy of the store
    // for the profile `name`, reaching its records where they are now. Its
    // save takes the profiles lock itself and reads, decides and writes as
    // any save does; rejoin() then takes in what it wrote and said.
    [[nodiscard]] ProfileStore detached(const std::wstring& name) const;
    void rejoin(ProfileStore& detached, const std::wstring& name);
    // A detached copy removed the profile: it is forgotten here as remove() forgets it.
    void forgetRemoved(const std::wstring& name);
    // The drive's record at the profile's place, read now, is another
    // profile's (another person's drive plugged in at the same place).
    [[nodiscard]] bool driveHoldsAnother(const std::wstring& name) const;
    // Marks one profile as the default (an empty or unknown name: none).
    void setDefault(const std::wstring& name);

    // The profile XML as the engine answers it: stored XML with the current
    // name, default flag, hint and the online sign-in's token.
    [[nodiscard]] std::wstring profileXml(const std::wstring& name) const;

    // This computer's identity and local disk, for a profile XML made anew.
    void setMachine(const std::wstring& hostId, const std::wstring& localRoot);
    [[nodiscard]] bool isDamaged(const std::wstring& name) const;
    // Sets a damaged profile XML aside under a name of its own; where it now
    // is, or nothing when it could not be moved (nor then overwritten).
    std::optional<std::filesystem::path> keepDamaged(const std::wstring& name);
    // Writes the opened profile's record on both sides where one is missing,
    // stale or damaged.
    void settle(const std::wstring& name);
    // What the event log is to say about the profile's records (its own, or
    // with an empty name those of no profile that can be opened), each once.
    std::vector<std::wstring> takeNotices(const std::wstring& name);
    // What the event log is to tell about the profile as information (a
    // change the person made elsewhere), each once.
    std::vector<std::wstring> takeInformation(const std::wstring& name);

    // Opens the profile's data key with its (checked) password for the
    // session; makes one for a profile with a password that has none yet.
    // False when the key does not open or cannot be stored.
    bool unlock(const std::wstring& name, const std::wstring& password);
    // The open profile's data key; null when its copies are plain.
    [[nodiscard]] crypto::Key fileKey(const std::wstring& name) const;
    // Copies of the profile made before it had a key may be plain.
    [[nodiscard]] bool hasPlainCopies(const std::wstring& name) const;
    // The sealed list of those plain copies was made once; it is never made again.
    [[nodiscard]] bool plainListMade(const std::wstring& name) const;
    // Records that the list was made (or is known to have been), on both sides.
    bool markPlainListMade(const std::wstring& name);
    // Drops the session's data key (the profile is logged off).
    void forgetKey();
    // Says in the event log when the sign-in kept for the opened profile is damaged.
    void checkSignIn(const std::wstring& name);

    // The profile that is open (set current), empty when none.
    std::wstring current;

    // The folder name that stands for a profile name (percent-encoded, never "." or "..").
    static std::string folderName(const std::wstring& name);
    // True when `folder` (or its "profiles" sub-folder) holds stored
    // profiles, readable or not; a linked folder holds none.
    static bool holdsProfiles(const std::filesystem::path& folder);
    // A new profile's XML.
    static std::wstring newProfileXml(const std::wstring& name, const std::wstring& hint, const std::wstring& hostId,
        bool encrypted, const std::wstring& localRoot);

private:
    struct Found;
    std::filesystem::path profileFolder(const std::wstring& name) const;
    std::filesystem::path driveRecord(const std::wstring& name) const;
    // The folder of a record reached from the engine's own root (the data
    // folder, the drive folder, or the folder the copies were moved to)
    // without following a link below it; with `create`, made where missing.
    guarded::Folder sideFolder(const std::filesystem::path& folder, bool create) const;
    // Why the profile's record could not be written in `folder` on this computer.
    [[nodiscard]] std::wstring writeFailure(const std::filesystem::path& folder, int error) const;
    // Reads the profile's two records again, merges them as a list does and
    // applies `change` to the result (false: nothing is written), then writes
    // it; the session's view is replaced by what was written. A record of
    // another profile, or a later password change, is never written over.
    bool save(const std::wstring& name, const std::function<bool(Profile&)>& change);
    enum class Reread { Read, Taken, Gone };
    // Taken: a side holds another profile's record; Gone: both sides reached, neither holds a record.
    Reread reread(Profile& profile);
    // The profile's records went from both sides since this session read
    // them (deleted by another engine on this computer): the session's
    // profile ends, and nothing of it is written again.
    void endDeleted(const std::wstring& name);
    // Only at its making (`onDrive`) is the profile's folder made on its
    // drive: a save never makes it, for a drive folder without it is not
    // the drive that holds the profile.
    bool write(Profile& profile, bool onDrive = false);
    std::wstring storedOrNewXml(const Profile& profile) const;
    void readSide(const std::filesystem::path& root, bool computer, std::map<std::wstring, Found>& found);
    std::optional<Profile> choose(const std::wstring& name, Found& found);
    void note(const std::wstring& name, const std::wstring& text);
    void inform(const std::wstring& name, const std::wstring& text);
    void keepSignIn(const std::wstring& name) const;
    // The session's password told which side is good: the other is left.
    void applyOpened(Profile& profile) const;
    std::wstring onlinePassword(const std::wstring& name) const;

    std::filesystem::path m_root;
    std::function<std::filesystem::path()> m_driveRootOf;
    DriveLocator m_locator;
    std::map<std::wstring, Profile> m_profiles;
    std::map<std::wstring, std::wstring> m_unopenable;
    std::map<std::wstring, std::wstring> m_onlinePasswords;
    std::map<std::wstring, std::vector<std::wstring>> m_notices;
    std::map<std::wstring, std::vector<std::wstring>> m_information;
    std::set<std::wstring> m_said;
    // Where online::SignIns keeps the profiles' sign-ins.
    std::filesystem::path m_dataFolder;
    std::wstring m_hostId;
    std::wstring m_localRoot;
    std::wstring m_keyOwner;
    crypto::Key m_key;
    // The password check and key that the password given in this session
    // (at its login or its change) opened: of two differing sides, those are
    // the good ones, and the other is never written back.
    std::optional<record::Account> m_opened;
    // The lock file's handle while the lock is held, and how deep.
    std::wstring m_lastFailure;
    int m_lockFd = -1;
    int m_lockDepth = 0;
};

} // namespace vl::engine
