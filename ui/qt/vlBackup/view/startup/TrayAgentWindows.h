/*
 * Declares the tray agent's icon and the factory that creates it along with the agent's other
 * windows. The icon class passes each call straight on to the QSystemTrayIcon it holds, so callers
 * depend on the interface alone and the system icon lives exactly as long as the wrapper.
 */
#pragma once

#include "controller/ITrayAgentWindows.h"

#include <QSystemTrayIcon>

namespace vl::view {

// The agent's icon in the system tray.
class TrayAgentIcon : public vl::controller::ITrayAgentIcon
{
public:
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    // QSystemTrayIcon does not take ownership of the menu, so the caller must keep it alive while
    // the icon uses it.
    void setContextMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void show() override { m_icon.show(); }
    bool supportsMessages() const override { return QSystemTrayIcon::supportsMessages(); }
    void showMessage(
        const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds) override
    {
        m_icon.showMessage(title, text, icon, milliseconds);
    }

private:
    QSystemTrayIcon m_icon;
};

// The tray agent's windows of this build.
class TrayAgentWindows : public vl::controller::ITrayAgentWindows
{
public:
    QSharedPointer<QWidget> createAboutWidget(const QString& version) override;
    QSharedPointer<vl::controller::ITrayAgentIcon> createTrayIcon() override;
    QSharedPointer<vl::controller::IBackupManagerLoginDialog> createLoginDialog(const QString& name) override;
};

} // namespace vl::view
