#pragma once

// Copies of selected files into a drive folder, laid out as the device trees
// read them: <folder>/files/<original path> holds the newest copy (with the
// original's modification time and permission bits),
// <folder>/versions/<original path>/<stamp> the earlier ones. Nothing is
// written through a symbolic link: a link met below the drive folder fails
// the copy. With a data key every copy is encrypted (FileCrypto.h); for a
// profile that got its key after its first backups, <folder>/plain-copies
// records, before the first encrypted copy is written, which copies were
// there plain (PlainCopies).

#include "FileCrypto.h"

#include <QSet>
#include <QString>

#include <atomic>

namespace vl::engine::drive {

enum class CopyResult { Copied, Stopped, DiskFull, Failed };
enum class State { Missing, Changed, Unchanged };

class DriveCopy
{
public:
    // With `plainCopies`, the copies in the folder before its first encrypted
    // one are recorded as plain (a profile that got its key after its first backups).
    explicit DriveCopy(QString folder, crypto::Key key = {}, bool plainCopies = false);

    [[nodiscard]] QString copyPath(const QString& original) const;
    [[nodiscard]] State stateOf(const QString& original, qint64 size, qint64 modifiedMs) const;
    // Copies `original` over its copy; with revisions > 0 the replaced copy
    // becomes a version and only the newest `revisions` versions stay.
    CopyResult copy(const QString& original, unsigned revisions, const std::atomic_bool& stop);

private:
    bool ensureFolder(const QString& folder);
    void keepVersion(const QString& original, unsigned revisions);

    QString m_folder;
    crypto::Key m_key;
    QSet<QString> m_checkedFolders;
    bool m_plainRecorded = true;
};

// The copies a drive folder held plain when its first encrypted copy was
// about to be written (a profile that got its key after its first backups).
// A restore takes a copy as plain only when it is one of these (same
// original, size and modification time); every other copy of a profile with
// a key must authenticate, so a damaged encrypted copy is never taken for a
// plain one.
class PlainCopies
{
public:
    // The folder's record; made from the copies there now when it has none
    // (a drive from before the record existed).
    static PlainCopies of(const QString& folder);
    // Writes the record unless the folder has one; false when that failed.
    static bool ensure(const QString& folder);

    [[nodiscard]] bool holds(const QString& original, qint64 size, qint64 modifiedSeconds) const;

private:
    static QString recordPath(const QString& folder);
    static PlainCopies found(const QString& folder);
    bool save(const QString& folder) const;

    QSet<QString> m_copies; // size, time and original, as entry()
};

// Copies the open source into the open target, in chunks so that a stop is
// noticed within one chunk.
CopyResult copyData(int in, int out, const std::atomic_bool& stop);

// Bytes free for a new copy below `folder` (its nearest existing ancestor).
qint64 availableBytes(const QString& folder);

// Removes `folder` and all it holds. A symbolic link met on the way is
// removed itself, never followed, so nothing outside `folder` is touched.
// True when nothing of it is left (also when it was not there).
[[nodiscard]] bool removeFolder(const QString& folder);

} // namespace vl::engine::drive
