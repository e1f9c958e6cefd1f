#pragma once

// Folders on the drive reached through handles, each part opened below the
// one before it without following a link: a drive is written by others, and
// a link anywhere on the way could lead the engine's writes, renames and
// removals to the person's own files. The engines' one folder-handle
// facility (GuardedFolder.h), taking the twin's byte-array names.

#include "GuardedFolder.h"

#include <QByteArray>

namespace vl::sync {

class FolderHandle : public vl::guarded::Folder
{
public:
    FolderHandle() = default;
    FolderHandle(vl::guarded::Folder&& folder) noexcept // NOLINT: a handle of either kind is one folder
        : vl::guarded::Folder(std::move(folder))
    { }

    // The folder at `path` as it is: the drive where the person has it.
    static FolderHandle open(const QByteArray& path) { return vl::guarded::Folder::open(path.toStdString()); }

    // The folder `relative` below this one; none (errno set) when a part is
    // missing (and not made, with `create`), not a folder, a link, or not a
    // plain name.
    [[nodiscard]] FolderHandle below(const QByteArray& relative, bool create = false) const
    {
        return vl::guarded::Folder::below(relative.toStdString(), create);
    }

    // This folder again, as a handle of its own.
    [[nodiscard]] FolderHandle duplicate() const { return vl::guarded::Folder::duplicate(); }
};

// A path that stays below the folder it is taken in: not empty, not
// absolute, and no empty, "." or ".." part.
[[nodiscard]] inline bool isPlainRelative(const QByteArray& relative)
{
    return vl::guarded::isPlainRelative(relative.toStdString());
}

// Removes the entry `name` of `folder` and everything below it; a link is
// removed itself, never followed.
[[nodiscard]] inline bool removeTree(const FolderHandle& folder, const QByteArray& name)
{
    return vl::guarded::removeTree(folder, name.toStdString());
}

} // namespace vl::sync
