#pragma once

#include "controller/ISysTray.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace vl::view {

// The tray icon: its menu hides or shows the application's current window,
// whichever fits; a double click brings a hidden window back.
class SysTray : public QSystemTrayIcon, public vl::controller::ISysTray
{
    Q_OBJECT
    Q_DISABLE_COPY(SysTray)

public:
    SysTray(const QString& path, QWidget* window);
    ~SysTray() override;

    QObject* object() override { return this; }
    // Desktops without a tray (and the offscreen platform) show no icon.
    void show() override;
    void hide() override;
    void setActiveWinwdow(QWidget* window) override;
    void showBalloonMessage();

    // True while an icon of this program stands in the tray: only then can a
    // window hidden to the tray come back, so only then is hiding offered.
    [[nodiscard]] static bool isIconShown();
    // Replaces the desktop's answer whether it has a tray; empty: ask the desktop.
    static void setTrayAvailableCheck(std::function<bool()> check);

    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }

signals:
    void signal_languageChanged();
    void signal_showActiveWindow();
    void signal_hideActiveWindow();

public slots:
    void slot_localize();
    void slot_hideToSysTray();

private slots:
    void slot_show();
    void slot_hide();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    // The menu holds one entry: the other one goes first.
    void offer(QAction* entry, QAction* replaced);

    std::unique_ptr<QMenu> m_menu;
    QAction* m_hideAction = nullptr;
    QAction* m_showAction = nullptr;
    QPointer<QWidget> m_activeWindow;
};

} // namespace vl::view
