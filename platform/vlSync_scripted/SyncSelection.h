#pragma once

// What a synchronisation takes from the home, one rule for the options
// page's estimate and for the run itself: the file types, size and date a
// selection keeps, and one walk of the home over names as the disk holds
// them (any bytes, not only UTF-8).

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vl::sync {

// The engine's file-type mask: the categories, and every file whatever its type.
inline constexpr std::uint32_t kAllFileTypes = 0x1000;

// The files a selection keeps of those it meets.
class FileFilter
{
public:
    // Every file.
    FileFilter() = default;
    // The files of the types a profile's mask chose.
    static FileFilter fromFileTypes(std::uint32_t mask);

    void keepExtensions(const QStringList& extensions);
    void keepAtMost(qint64 bytes) { m_maxSize = bytes; }
    void keepModifiedFrom(qint64 msSinceEpoch);

    [[nodiscard]] bool accepts(const char* name, const struct stat& info) const;

private:
    std::optional<std::vector<QByteArray>> m_extensions; // lower case; none: every file
    std::optional<qint64> m_maxSize;
    std::optional<qint64> m_notBefore; // milliseconds since the epoch
};

// The folders a profile chose (their paths' bytes) and, inside them, the
// folders it leaves out: a folder is taken when the nearest of them at or
// above it is a chosen one, so a folder chosen inside a left-out one is taken
// again.
struct FolderChoice {
    std::vector<QByteArray> chosen;
    std::vector<QByteArray> excluded;

    [[nodiscard]] bool takes(const QByteArray& folder) const;
    // Whether a folder below `folder` has a choice of its own: chosen, or left out.
    [[nodiscard]] bool hasChoiceBelow(const QByteArray& folder) const;
    // A folder ticked or unticked in the folder tree: what was said of the
    // folders below it goes with it, and it is recorded only where the
    // folders above do not already say the same.
    void choose(const QByteArray& folder, bool taken);
};

// What a file rule selects: its folders (their paths' bytes, those it leaves
// out marked exclude="true") and filters, as the program writes them.
struct Selection {
    bool isFile = false;
    FolderChoice folders;
    FileFilter filter;
};

Selection readSelection(const QString& xml);

// Walks a folder as a disk-usage count does: one directory read per folder
// and one status per file, no link followed. Names starting with a dot are
// the person's settings (and the engine's own temporary files), never taken;
// nor is the folder `skipped` (the drive, where it sits inside the home).
class FolderWalk
{
public:
    using FileVisit = std::function<void(const QByteArray& relative, const struct stat& info)>;
    using FolderFailure = std::function<void(const QByteArray& relative)>;
    // What the walk met besides files: each folder it entered, and each link
    // it did not follow.
    enum class Met { Folder, Link };
    using Passed = std::function<void(const QByteArray& relative, Met what)>;

    FolderWalk(FileFilter filter, QByteArray skipped, std::function<bool()> stopped);

    // `relative` is the path below `root`, as its bytes. A folder that cannot
    // be read is reported and the walk goes on with the others; the folders
    // `leftOut` (full paths, sorted) are not entered.
    void walk(const QByteArray& root, const FileVisit& file, const FolderFailure& unreadable = {},
        const std::vector<QByteArray>& leftOut = {}, const Passed& passed = {}) const;

private:
    const FileFilter m_filter;
    const QByteArray m_skipped;
    const std::function<bool()> m_stopped;
};

// The path without links, "." or "..", as its bytes; empty when it is not there.
QByteArray canonicalPath(const QByteArray& path);

// A folder's path as the program names it in a rule's target or a folder
// call: as it is, or, for a name that is not UTF-8, in the escaped form the
// engines' ids take ("%2F", then each byte XML cannot carry as "%HH"). Empty
// when malformed.
QByteArray folderPath(const QString& id);

// The files a synchronisation takes of the home, which the estimate sizes
// and the run copies: those `walk` keeps below each chosen folder inside the
// home (one inside another chosen folder once, a hidden one not at all),
// less the folders left out; nothing when no folder is chosen. Paths are
// reported below the home's canonical path; nothing when the home is not there.
void walkChosen(const QByteArray& home, const FolderChoice& folders, const FolderWalk& walk,
    const FolderWalk::FileVisit& file, const FolderWalk::FolderFailure& unreadable = {},
    const FolderWalk::Passed& passed = {});

// Every regular file below `folder` that a walk takes, sorted by its bytes.
std::vector<QByteArray> filesBelow(const QByteArray& folder);

} // namespace vl::sync
