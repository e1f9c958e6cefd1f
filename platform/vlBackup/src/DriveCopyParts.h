#pragma once

// What the stages of a copy (DriveCopy.cpp and the files beside it: placing,
// versions, links, the record of copies to be written again, plain copies)
// share: the names of a copy's places below the drive folder, and a
// folder's listing. Internal to the engine.

#include "DriveCopy.h"
#include "GuardedFile.h"
#include "Selection.h"

#include <QByteArray>
#include <QString>

#include <dirent.h>

#include <string>
#include <vector>

namespace vl::engine::drive {

// Names are bytes: a name that is not UTF-8 is copied under its own bytes.
inline QByteArray native(const QString& path) { return QByteArray::fromStdString(selection::toNative(path)); }

using vl::guarded::Fd;

inline bool isDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The names an open folder holds, but "." and "..".
inline std::vector<std::string> entriesOf(DIR* stream)
{
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (!isDot(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

// "files/a" of the copy "b" of "/a/b", and its name "b"; "links/a" of the copy of the link "/a/b".
inline std::string copiesFolderOf(const QString& original)
{
    return "files" + native(original.left(original.lastIndexOf(QLatin1Char('/')))).toStdString();
}
inline std::string nameOf(const QString& original)
{
    return native(original.mid(original.lastIndexOf(QLatin1Char('/')) + 1)).toStdString();
}
inline std::string linksFolderOf(const QString& original)
{
    return kLinksFolderName + native(original.left(original.lastIndexOf(QLatin1Char('/')))).toStdString();
}

// The target of the link `path`, as it is now: false when it is no link (DriveLinks.cpp).
bool readTarget(const QByteArray& path, std::string& target);

} // namespace vl::engine::drive
