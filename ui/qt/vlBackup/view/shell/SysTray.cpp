/*
 * Puts an icon in the system tray whose one-entry menu hides or shows a window. A menu click runs
 * slot_hide() or slot_show(), which changes the window, swaps the entry through offer() and then
 * emits a signal. A set shared by the icons of the process records which of them are shown, and
 * isIconShown() reads it. The window is held by a QPointer, so once it is destroyed the slots do
 * nothing.
 */
#include "view/shell/SysTray.h"

#include "engine/AppActionController.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace vl::view {

namespace {

QString translate(const char* key) { return vl::core::AppActionController::getInstance()->translate(QLatin1String(key)); }

std::function<bool()>& trayAvailableCheck()
{
    static std::function<bool()> check;
    return check;
}

bool trayAvailable()
{
    // An empty std::function tests false, so the desktop is asked until setTrayAvailableCheck()
    // has put a check in.
    return trayAvailableCheck() ? trayAvailableCheck()() : QSystemTrayIcon::isSystemTrayAvailable();
}

// The icons of this program now in the tray.
QSet<const SysTray*>& shownIcons()
{
    static QSet<const SysTray*> icons;
    return icons;
}

} // namespace

SysTray::SysTray(const QString& path, QWidget* window)
    : QSystemTrayIcon(window)
    , m_menu(std::make_unique<QMenu>())
    , m_activeWindow(window)
{
    setObjectName(QStringLiteral("SysTray"));
    setContextMenu(m_menu.get());
    setIcon(QIcon(path));
    // The icon picture is set before this, since Qt warns when a tray icon without one is shown.
    show();
    m_hideAction = new QAction(this);
    m_hideAction->setObjectName(QStringLiteral("hideAction"));
    m_showAction = new QAction(this);
    m_showAction->setObjectName(QStringLiteral("showAction"));
    connect(m_showAction, &QAction::triggered, this, &SysTray::slot_show);
    connect(m_hideAction, &QAction::triggered, this, &SysTray::slot_hide);
    connect(this, &QSystemTrayIcon::activated, this, &SysTray::iconActivated);
    setToolTip(translate("PRODUCTNAME"));
    // Without a window the menu stays empty until setActiveWinwdow() brings one.
    if (window)
        offer(m_hideAction, m_showAction);
    slot_localize();
}

// The menu goes with the icon; the actions are the icon's children.
SysTray::~SysTray()
{
    // The set holds plain pointers: an icon left in it would keep isIconShown() true after its
    // end.
    shownIcons().remove(this);
    setContextMenu(nullptr);
}

void SysTray::show()
{
    if (!trayAvailable())
        return;
    QSystemTrayIcon::show();
    shownIcons().insert(this);
}

void SysTray::hide()
{
    shownIcons().remove(this);
    QSystemTrayIcon::hide();
}

bool SysTray::isIconShown() { return !shownIcons().isEmpty(); }

void SysTray::setTrayAvailableCheck(std::function<bool()> check) { trayAvailableCheck() = std::move(check); }

void SysTray::offer(QAction* entry, QAction* replaced)
{
    // Removing an entry that is not in the menu does nothing, and adding one already there does
    // not double it, so repeated calls still leave one entry.
    m_menu->removeAction(replaced);
    m_menu->addAction(entry);
}

void SysTray::setActiveWinwdow(QWidget* window)
{
    if (window)
        offer(m_hideAction, m_showAction);
    // A null window is stored too: the menu keeps its entry, but slot_show() and slot_hide() then
    // return early.
    m_activeWindow = window;
}

void SysTray::slot_localize()
{
    if (m_hideAction)
        m_hideAction->setText(translate("QT_SYNC_IHM_DIALOG_HIDE"));
    if (m_showAction)
        m_showAction->setText(translate("QT_SYNC_IHM_DIALOG_SHOW"));
    emit signal_languageChanged();
}

void SysTray::slot_show()
{
    if (!m_activeWindow)
        return;
    m_activeWindow->setVisible(true);
    offer(m_hideAction, m_showAction);
    emit signal_showActiveWindow();
}

void SysTray::slot_hide()
{
    if (!m_activeWindow)
        return;
    m_activeWindow->hide();
    offer(m_showAction, m_hideAction);
    emit signal_hideActiveWindow();
}

void SysTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A minimised window does not count as hidden, so a double click leaves it as it is.
    if (reason == QSystemTrayIcon::DoubleClick && m_activeWindow && m_activeWindow->isHidden())
        slot_show();
}

void SysTray::slot_hideToSysTray()
{
    slot_hide();
    showBalloonMessage();
}

void SysTray::showBalloonMessage()
{
    // The last argument is the display time in milliseconds: 3 seconds.
    showMessage(translate("PRODUCTNAME"), translate("QT_BACKUP_TOOLTIP_SILENT_BACKUP"), QSystemTrayIcon::Information,
        3000);
}

} // namespace vl::view
