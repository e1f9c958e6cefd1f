#pragma once

// Copies of selected files into a drive folder, laid out as the device trees
// read them: <folder>/files/<original path> holds the newest copy (with the
// original's modification time), <folder>/versions/<original path>/<stamp>
// the earlier ones. Nothing is written through a symbolic link: a link met
// below the drive folder fails the copy. With a data key every copy is
// encrypted (FileCrypto.h).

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
    explicit DriveCopy(QString folder, crypto::Key key = {});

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
};

// Bytes free for a new copy below `folder` (its nearest existing ancestor).
qint64 availableBytes(const QString& folder);

// Removes `folder` and all it holds. A symbolic link met on the way is
// removed itself, never followed, so nothing outside `folder` is touched.
// True when nothing of it is left (also when it was not there).
[[nodiscard]] bool removeFolder(const QString& folder);

} // namespace vl::engine::drive
