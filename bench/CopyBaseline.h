#pragma once

// The floor under any copy of a folder's files: `cp -r` of them into a fresh
// folder, timed from a synced disk; and under a copy of one file made durable.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vl::bench {

// Seconds `cp -r source target` took; `target` is emptied first.
inline double copyWithCp(const QString& source, const QString& target)
{
    QDir(target).removeRecursively();
    ::sync();
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), source, target });
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds `cp <flags> source target` followed by `sync` took: the floor under
// a copy that is on the disk when it ends. `target` is emptied first.
inline double copyWithCpThenSync(const QStringList& flags, const QString& source, const QString& target)
{
    QDir(target).removeRecursively();
    ::sync();
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("cp"), QStringList(flags) << source << target);
    ::sync();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds one durable copy of `content` into `folder` took, as a careful
// program makes it: written to a temporary, its data flushed, renamed into
// place, the folder flushed. The floor under a backup of one changed file.
inline double durableCopy(const QByteArray& content, const QString& folder)
{
    const QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.copy.tmp"));
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/copy"));
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool copied = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size()
        && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool placed = copied && std::rename(temporary.constData(), target.constData()) == 0 && dir >= 0
        && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return placed ? seconds : -1;
}

} // namespace vl::bench
