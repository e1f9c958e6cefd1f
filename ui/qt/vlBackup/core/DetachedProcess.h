#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vl::core {

// Starts programs the application hands over to (launcher, sibling
// executables) as a program and an argument list, never one command text.
class DetachedProcess
{
public:
    using Starter = std::function<bool(const QString& program, const QStringList& arguments,
        const QString& workingDirectory, const QByteArray& input)>;

    DetachedProcess() = delete;

    // input, when not empty, is written to the program's standard input
    // through a pipe and the pipe closed: the way to hand a secret over,
    // which an argument list would show to every local user.
    static bool start(const QString& program, const QStringList& arguments,
        const QString& workingDirectory = QString(), const QByteArray& input = QByteArray());

    // Replaces the real start, for tests; an empty starter restores it.
    static void setStarter(Starter starter);
};

} // namespace vl::core
