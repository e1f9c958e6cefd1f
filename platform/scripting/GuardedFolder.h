#pragma once

// Folders the stand-in engines write below, reached through handles: the
// engine's own root (a drive folder, the data folder) is taken as the person
// has it, and every part below it is opened (or made) without following a
// link, so that a link anywhere on the way leads no record, list or copy off
// the drive or the data folder. Files are made and renamed relative to the
// folder's handle, and the folder is flushed after a rename into it, so that
// a drive pulled right after a write keeps it.

#include "GuardedFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>
#include <time.h>

namespace vl::guarded {

class Folder
{
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at `path` as it is (a link on the way to it followed): the
    // root the engine was given.
    static Folder open(const std::filesystem::path& path);
    // The engine's own folder at `root`, made with what is missing above it
    // (a fresh account has no data home yet): from the nearest folder that is
    // there, taken as the person has it, each missing part is made and opened
    // without following a link. None (errno set) when one cannot be made.
    static Folder make(const std::filesystem::path& root);
    // The folder at `path`, reached from `root` (opened as it is) part by part
    // without following a link; with `create`, missing parts are made (and
    // `root` itself, not what is missing above it: a drive whose mount
    // folder went with it is away, never made on this computer). None
    // (errno set) when `path` is not `root` or below it.
    static Folder reach(const std::filesystem::path& root, const std::filesystem::path& path, bool create = false);

    // The folder `relative` below this one; none (errno set) when a part is
    // missing (and not made), not a folder, a link, or not a plain name.
    [[nodiscard]] Folder below(const std::string& relative, bool create = false) const;
    // This folder again, as a handle of its own.
    [[nodiscard]] Folder duplicate() const;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }

    // The file `name` in this folder, as guarded::read takes a file.
    [[nodiscard]] ReadResult read(const std::string& name, std::uint64_t maxBytes) const;
    // As guarded::write, in this folder; the folder is flushed after the rename.
    [[nodiscard]] WriteResult write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;
    // A fresh temporary file in this folder, opened for writing; its name in
    // `temporary`. -1 on failure with errno set.
    int createTemporary(std::string& temporary, mode_t mode = 0644) const;
    // Removes the temporary files an engine cut short left here: files of
    // the engine's name form (hasEngineTemporaryName) made before `before`
    // and not held by a writer. Nothing of another name is touched.
    void clearTemporaries(const struct timespec& before) const;
    // Renames `from` over `to`, both in this folder, and flushes the folder.
    [[nodiscard]] bool renameInto(const std::string& from, const std::string& to) const;
    // Flushes the folder's entries to the disk.
    [[nodiscard]] bool sync() const;
    // True when something stands at `name` (a dangling link counts).
    [[nodiscard]] bool holds(const std::string& name) const;

private:
    explicit Folder(int fd)
        : m_fd(fd)
    { }

    int m_fd = -1;
};

// A path that stays below the folder it is taken in: not empty, not
// absolute, and no empty, "." or ".." part.
[[nodiscard]] bool isPlainRelative(const std::string& relative);

// Removes the entry `name` of `folder` and everything below it; a link is
// removed itself, never followed.
[[nodiscard]] bool removeTree(const Folder& folder, const std::string& name);

} // namespace vl::guarded
