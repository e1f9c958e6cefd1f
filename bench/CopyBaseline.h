#pragma once

// The floor under any copy of a folder's files: `cp -r` of them into a fresh
// folder, timed from a synced disk.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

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

} // namespace vl::bench
