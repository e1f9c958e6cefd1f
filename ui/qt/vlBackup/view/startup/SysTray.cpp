/*
 * Links a tray icon to one window, which it watches but does not own. Hiding to the tray hides
 * that window, emits a signal and shows a short notice, while a double click on the icon reverses
 * the hiding.
 */
#include "SysTray.h"

#include "engine/AppActionController.h"

#include <QWidget>

namespace vl::view {

SysTray::SysTray(const QIcon& icon, QObject* parent)
    : QObject(parent)
    , m_icon(icon)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SysTray::slot_activated);
    slot_localize();
}

void SysTray::show()
{
    // Desktops without a tray (and the offscreen platform) show no icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon.show();
}

void SysTray::hide() { m_icon.hide(); }

void SysTray::setActiveWinwdow(QWidget* window) { m_activeWindow = window; }

void SysTray::slot_localize()
{
    m_icon.setToolTip(vl::core::AppActionController::getInstance()->translate(QStringLiteral("PRODUCTNAME")));
}

void SysTray::slot_hideToSysTray()
{
    // The QPointer turns null when the window is destroyed elsewhere, so a late call skips the
    // hiding but still emits the signal.
    if (m_activeWindow)
        m_activeWindow->hide();
    emit signal_hideActiveWindow();
    const auto engine = vl::core::AppActionController::getInstance();
    if (m_icon.isVisible()) {
        m_icon.showMessage(engine->translate(QStringLiteral("PRODUCTNAME")),
            engine->translate(QStringLiteral("QT_BACKUP_TOOLTIP_SILENT_BACKUP")), QSystemTrayIcon::Information, 3000);
    }
}

void SysTray::slot_activated(QSystemTrayIcon::ActivationReason reason)
{
    // Single clicks, and double clicks while the window is already visible, change nothing and
    // emit no signal.
    if (reason != QSystemTrayIcon::DoubleClick || !m_activeWindow || m_activeWindow->isVisible())
        return;
    m_activeWindow->show();
    m_activeWindow->raise();
    emit signal_showActiveWindow();
}

} // namespace vl::view
