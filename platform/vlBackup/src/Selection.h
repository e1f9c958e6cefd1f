#pragma once

// What a profile's selection rules pick: the files below the rules' targets
// that pass their filters. Walks never follow symbolic links (but for the
// local root itself), never leave the local root and never enter the folders
// they are told to keep out of (the drive folder the copies go to, the
// engine's data folder, its lock files), however those are spelled. Every
// file is taken whatever bytes its name holds (see the path texts below).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QXmlStreamReader;

namespace vl::engine::selection {

struct Rule {
    bool online = false; // location "ONLINE"
    QStringList included; // absolute, clean
    QStringList excluded;
    std::optional<QStringList> extensions; // lower case; none: every file
    std::optional<qint64> maxSize; // bytes, inclusive
    std::optional<QDate> minDate; // modified on or after
    std::optional<int> maxAgeDays; // modified within that many days
};

struct File {
    enum class Kind { Regular, Link, Folder };
    QString path;
    qint64 size = 0; // of a link, its target's length
    qint64 modifiedMs = 0; // since the epoch
    Kind kind = Kind::Regular;
    struct timespec modified {
    }; // of a folder, to the nanosecond
};

// Rule and target documents come from outside, and a walk goes once over the
// folders of each rule: they are read in one pass over the text, and only
// within the bounds of the profile XML that carries them (its size and depth),
// with no more than kMostRules rules.
inline constexpr int kMostRules = 64;
[[nodiscard]] bool withinBounds(const QString& xml);

// File rules of a rule document: one "syncRule" element, or a "syncRules"
// element (or any document) holding several; a rule's targets and filters
// are those of the rule element nearest around them. Mailer rules select
// nothing. Nothing when the document lies beyond the bounds; a text that is
// not XML holds no rule.
[[nodiscard]] std::optional<std::vector<Rule>> readRules(const QString& rulesXml);
// readRules, a document beyond the bounds holding no rule.
std::vector<Rule> parseRules(const QString& rulesXml);

// A "target" element: the text of its first "uri" child, or else its own
// text, every character kept ("doc " is not "doc"), and whether it is an
// exclusion. Read from its start element, which the reader is at, through its end.
struct TargetText {
    QString text;
    bool excluded = false;
};
TargetText readTarget(QXmlStreamReader& reader);

struct Walk {
    QString localRoot = QStringLiteral("/");
    QStringList keepOut;
    QDateTime now = QDateTime::currentDateTime();
    // Also the symbolic links in the chosen folders (never followed), and
    // each folder walked, for its date.
    bool linksAndFolders = false;
};

[[nodiscard]] bool accepts(const Rule& rule, const File& file, const QDateTime& now);

// Calls `visit` once per selected file (a file selected by two rules once),
// until it answers false or `stop` is set. False when it was cut short. A
// folder or file that cannot be read, and a chosen one that is not there or
// lies out of the local root, goes to `unreadable`, and the walk goes on with
// the rest.
bool walk(const Walk& walk, const std::vector<Rule>& rules, const std::atomic_bool& stop,
    const std::function<bool(const File&)>& visit, const std::function<void(const QString&)>& unreadable = {});

// File names are bytes. Paths are held as text in which each byte that is no
// part of well-formed UTF-8 stands as U+DC80..U+DCFF (0xDC00 + the byte), so
// that a name from an old archive (Latin-1 "caf\xE9") reaches its file again.
[[nodiscard]] QString fromNative(const std::string& bytes);
[[nodiscard]] std::string toNative(const QString& path);
// What answers and events carry of a path: the path itself when XML carries
// it unchanged, else "%2F" and the rest of its bytes with '%' and every
// character XML cannot carry percent-escaped. Clean paths start with '/', so
// the two forms never meet.
[[nodiscard]] QString pathText(const QString& path);
// The path a path text names; a text that is no escaped form comes back as it
// is, a malformed one (or one naming a NUL) as the empty text.
[[nodiscard]] QString pathFromText(const QString& text);
// The regular files of a folder, by name; names as fromNative gives them.
[[nodiscard]] QStringList fileNames(const QString& folder);

// A clean absolute path without ".." parts.
[[nodiscard]] bool isSafeAbsolute(const QString& path);
[[nodiscard]] bool isUnder(const QString& path, const QString& folder);
// The path with every link resolved; empty when it does not lead anywhere.
[[nodiscard]] QString realPath(const QString& path);

} // namespace vl::engine::selection
