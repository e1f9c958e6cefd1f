/*
 * Creates the tray agent's doubles and keeps the latest of each, so that a test can inspect what
 * the agent received.
 */
#include "FakeTrayAgent.h"

namespace vl::test {

QSharedPointer<QWidget> FakeTrayAgentWindows::createAboutWidget(const QString& version)
{
    aboutVersion = version;
    return QSharedPointer<QWidget>(new QWidget, &QObject::deleteLater);
}

QSharedPointer<vl::controller::ITrayAgentIcon> FakeTrayAgentWindows::createTrayIcon()
{
    tray = QSharedPointer<FakeTrayIcon>::create();
    return tray;
}

QSharedPointer<vl::controller::IBackupManagerLoginDialog> FakeTrayAgentWindows::createLoginDialog(const QString&)
{
    // A new prompt replaces the one kept here; the count still tells how many were asked for.
    ++promptsMade;
    prompt = QSharedPointer<FakeLoginDialog>::create();
    return prompt;
}

QSharedPointer<FakeTrayAgentWindows> installFakeTrayAgentWindows()
{
    auto windows = QSharedPointer<FakeTrayAgentWindows>::create();
    vl::controller::ITrayAgentWindows::setInstance(windows);
    return windows;
}

} // namespace vl::test
