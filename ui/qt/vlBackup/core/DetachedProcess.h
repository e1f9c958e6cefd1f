#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vl::core {

// Starts programs the application hands over to (launcher, sibling
// executables) as a program and an argument list, never one command text.
class DetachedProcess
{
public:
    using Starter
        = std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;

    DetachedProcess() = delete;

    static bool start(
        const QString& program, const QStringList& arguments, const QString& workingDirectory = QString());

    // Replaces the real start, for tests; an empty starter restores it.
    static void setStarter(Starter starter);
};

} // namespace vl::core
