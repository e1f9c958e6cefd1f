#pragma once

// Folders on the drive reached through handles, each part opened below the
// one before it without following a link: a drive is written by others, and
// a link anywhere on the way could lead the engine's writes, renames and
// removals to the person's own files.

#include <QByteArray>

namespace vl::sync {

class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at `path` as it is: the drive where the person has it.
    static FolderHandle open(const QByteArray& path);

    // The folder `relative` below this one; none (errno set) when a part is
    // missing, not a folder, a link, or not a plain name.
    [[nodiscard]] FolderHandle below(const QByteArray& relative) const;

    // This folder again, as a handle of its own.
    [[nodiscard]] FolderHandle duplicate() const;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    explicit FolderHandle(int fd)
        : m_fd(fd)
    { }

    int m_fd = -1;
};

// A path that stays below the folder it is taken in: not empty, not
// absolute, and no empty, "." or ".." part.
[[nodiscard]] bool isPlainRelative(const QByteArray& relative);

// Removes the entry `name` of `folder` and everything below it; a link is
// removed itself, never followed.
[[nodiscard]] bool removeTree(const FolderHandle& folder, const QByteArray& name);

} // namespace vl::sync
