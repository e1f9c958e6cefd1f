#pragma once

// The engine's backup profiles, kept as files under its data folder:
//   <data>/profiles/<name, percent-encoded>/profile.xml   the profile XML
//   <data>/profiles/<name, percent-encoded>/account.xml   hint, default flag, salted password hash
// Passwords are never stored: a PBKDF2-HMAC-SHA256 hash with a random salt
// serves the check. The online password inside the profile XML stays in
// memory for the session and is written to disk empty.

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
    // name, default flag, hint and the session's online password.
    [[nodiscard]] std::wstring profileXml(const std::wstring& name) const;

    // This computer's identity and local disk, for a profile XML made anew.
    void setMachine(const std::wstring& hostId, const std::wstring& localRoot);
    [[nodiscard]] bool isDamaged(const std::wstring& name) const;
    // Where a damaged profile XML is kept when the profile is saved again.
    [[nodiscard]] std::filesystem::path damagedCopy(const std::wstring& name) const;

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
    std::wstring storedOrNewXml(const Profile& profile) const;
    std::optional<Profile> loadFolder(const std::filesystem::path& folder) const;

    std::filesystem::path m_root;
    std::map<std::wstring, Profile> m_profiles;
    std::map<std::wstring, std::wstring> m_onlinePasswords;
    std::wstring m_hostId;
    std::wstring m_localRoot;
};

} // namespace vl::engine
