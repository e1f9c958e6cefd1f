#pragma once

// One stored record of a profile: a folder holding
//   account.xml   name, identity, hint, salted password hash, sealed data key
//   profile.xml   the profile XML
// The same record is kept in the engine's data folder and beside the
// profile's copies on its drive. Both files are outside input (written by
// other computers, other versions, copy and sync tools): a record that does
// not read as this engine writes it is damaged, never half taken.

#include "FileCrypto.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// No Qt header here: the engine's own headers use "emit" as a name.
class QDomDocument;
class QDomElement;
class QByteArray;
class QString;

namespace vl::guarded {
class Folder;
}

namespace vl::engine::record {

inline constexpr char kProfileFile[] = "profile.xml";
inline constexpr char kAccountFile[] = "account.xml";
// Far above any record this engine writes; a larger file is damaged.
inline constexpr std::size_t kMostAccountBytes = 1 << 20;
inline constexpr std::size_t kMostProfileBytes = 32 << 20;

struct Account {
    std::wstring name;
    std::wstring hint;
    bool isDefault = false;
    // Random, made with the profile: records naming one profile by name
    // only are not the same profile. Empty in records from before it.
    std::string id;
    // Counts the saves: the newer of two records of one profile.
    long long revision = 0;
    // Counts the password changes: the newer password check and key of two
    // records win, however often the other was saved. 0 in records from before it.
    long long secretsRevision = 0;
    bool hasPassword = false;
    std::string salt; // hex
    std::string hash; // hex
    int iterations = 0;
    // The data key sealed under the password; null: copies are plain.
    crypto::SealedKey key;
    // The key came after the profile's first copies, which may be plain.
    bool plainCopies = false;
    // The sealed list of those plain copies was made (drive::PlainCopies):
    // from then on a missing list is never made again. Set once, never unset.
    bool plainListMade = false;

    // Same password check and key (the rest may differ by a save).
    [[nodiscard]] bool sameSecrets(const Account& other) const;
};

struct Read {
    enum class State { Absent, Good, Damaged };
    State state = State::Absent;
    Account account;
    // Why the account file is damaged, in English.
    std::wstring problem;
    // The profile XML as it reads (empty when missing or damaged).
    std::wstring xml;
    bool xmlDamaged = false;
};

Read read(const std::filesystem::path& folder);
// The record in the open folder; absent when the folder is not open.
Read read(const guarded::Folder& folder);
// Writes both files, each to a temporary file renamed into place (a link
// standing there is replaced, never written through); false when either would
// be larger than a record may be.
bool write(const guarded::Folder& folder, const Account& account, const std::wstring& xml);

// The profile element: the root when it is "profile", else the "profile"
// child of the document's first child (an answer or event envelope).
QDomElement profileElement(const QDomDocument& document);
QString serialized(const QDomElement& element);
// True when the text holds only characters XML can carry.
bool carriable(const QString& text);
// True when the stored text reads back as the same profile: a text leaning on
// a DTD it no longer carries, or holding a character XML cannot carry, does not.
bool readsBack(const QString& stored);
// False when elements are nested deeper than a record's (the reader and the
// writer recurse once per level); a text that does not read is left to the
// document reader to refuse.
bool shallow(const QString& text);
bool shallow(const QByteArray& bytes);

// Why a file of a record is set aside: it does not read, or it holds a
// password changed since (the person's own change elsewhere, not damage).
enum class Kept { Damaged, Replaced };
// Renames `name` in the open folder to a name of its own beside it
// ("<name>.damaged", then ".damaged.2" and so on, or ".replaced"..., never
// replacing one); its new name.
std::optional<std::string> setAside(const guarded::Folder& folder, const std::string& name, Kept why);

// True when the folder holds an account file (readable or not).
bool holdsAccount(const std::filesystem::path& folder);

} // namespace vl::engine::record
