#include "core/DetachedProcess.h"

#include <QProcess>

namespace vl::core {

namespace {

DetachedProcess::Starter& starter()
{
    static DetachedProcess::Starter current;
    return current;
}

} // namespace

bool DetachedProcess::start(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    if (starter())
        return starter()(program, arguments, workingDirectory);
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void DetachedProcess::setStarter(Starter newStarter) { starter() = std::move(newStarter); }

} // namespace vl::core
