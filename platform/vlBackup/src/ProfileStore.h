#pragma once

// The engine's backup profiles, kept as files under its data folder:
//   <data>/profiles/<name, percent-encoded>/profile.xml   the profile XML
//   <data>/profiles/<name, percent-encoded>/account.xml   hint, default flag, salted password hash,
//                                                         sealed data key
// Passwords are never stored: a PBKDF2-HMAC-SHA256 hash with a random salt
// serves the check. A profile with a password has a data key for its copies
// (FileCrypto.h), stored only sealed under the password and opened for the
// session when the profile is opened. The online password inside the profile
// XML is the token of its online sign-in: written to disk empty, kept apart
// (online::SignIns, sealed under the data key). A profile
// XML that does not read is set aside, never overwritten: profile.xml.damaged,
// then profile.xml.damaged.2 and so on.

#include "FileCrypto.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::engine {

class ProfileStore
{
public:
    enum class CreateResult { Created, Existing, Invalid, Failed };

    struct Profile {
        std::wstring name;
        std::wstring hint;
        bool isDefault = false;
        std::string salt; // hex
        std::string hash; // hex
        int iterations = 0;
        std::wstring xml; // as stored, online password blanked
        // The stored profile XML did not read: kept aside at the next save.
        bool damaged = false;
        // Where the damaged profile XML was set aside.
        std::filesystem::path keptAs;
        // The data key sealed under the password; null: copies are plain.
        crypto::SealedKey key;
        // The key came after the profile's first copies, which may be plain.
        bool plainCopies = false;
    };

    // Chooses the folder and reads every profile stored in it.
    void open(const std::filesystem::path& dataFolder);
    // Forgets the loaded profiles and the session state (not the files).
    void close();

    [[nodiscard]] std::vector<std::wstring> names() const;
    [[nodiscard]] const Profile* find(const std::wstring& name) const;

    // `localRoot`, when given, is the folder the new profile's local rule covers.
    CreateResult create(const std::wstring& name, const std::wstring& password, const std::wstring& hint,
        const std::wstring& hostId, const std::wstring& localRoot = {});
    // Forgets the profile and removes its folder; false when the folder is
    // not entirely gone (the profile is then kept).
    bool remove(const std::wstring& name);
    [[nodiscard]] bool checkPassword(const std::wstring& name, const std::wstring& password) const;
    bool changePassword(const std::wstring& name, const std::wstring& password, const std::wstring& hint);
    // Stores a profile XML for `name`; false when the text holds no profile element.
    bool update(const std::wstring& name, const std::wstring& profileXml);
    // Stores the figures of the profile's last backup ("stats" of its XML).
    bool recordBackup(const std::wstring& name, const std::wstring& date, long long fileCount, long long dataSize);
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

    // Opens the profile's data key with its (checked) password for the
    // session; makes one for a profile with a password that has none yet.
    // False when the key does not open or cannot be stored.
    bool unlock(const std::wstring& name, const std::wstring& password);
    // The open profile's data key; null when its copies are plain.
    [[nodiscard]] crypto::Key fileKey(const std::wstring& name) const;
    // Copies of the profile made before it had a key may be plain.
    [[nodiscard]] bool hasPlainCopies(const std::wstring& name) const;
    // Drops the session's data key (the profile is logged off).
    void forgetKey();

    // The profile that is open (set current), empty when none.
    std::wstring current;

    // The folder name that stands for a profile name (percent-encoded, never "." or "..").
    static std::string folderName(const std::wstring& name);
    // True when `folder` (or its "profiles" sub-folder) holds stored profiles.
    static bool holdsProfiles(const std::filesystem::path& folder);
    // A new profile's XML.
    static std::wstring newProfileXml(const std::wstring& name, const std::wstring& hint, const std::wstring& hostId,
        bool encrypted, const std::wstring& localRoot);

private:
    std::filesystem::path profileFolder(const std::wstring& name) const;
    bool save(Profile& profile) const;
    bool setAside(Profile& profile) const;
    std::wstring storedOrNewXml(const Profile& profile) const;
    std::optional<Profile> loadFolder(const std::filesystem::path& folder) const;
    void keepSignIn(const std::wstring& name) const;
    std::wstring onlinePassword(const std::wstring& name) const;

    std::filesystem::path m_root;
    std::map<std::wstring, Profile> m_profiles;
    std::map<std::wstring, std::wstring> m_onlinePasswords;
    // Where online::SignIns keeps the profiles' sign-ins.
    std::filesystem::path m_dataFolder;
    std::wstring m_hostId;
    std::wstring m_localRoot;
    std::wstring m_keyOwner;
    crypto::Key m_key;
};

} // namespace vl::engine
