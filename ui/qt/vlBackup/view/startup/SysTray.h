#pragma once

#include "controller/ISysTray.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace vl::view {

// The tray icon: shows and hides the active window; a double click brings a
// hidden window back.
class SysTray : public QObject, public vl::controller::ISysTray
{
    Q_OBJECT
    Q_DISABLE_COPY(SysTray)

public:
    SysTray(const QIcon& icon, QObject* parent);

    QObject* object() override { return this; }
    void show() override;
    void hide() override;
    void setActiveWinwdow(QWidget* window) override;

signals:
    void signal_showActiveWindow();
    void signal_hideActiveWindow();

public slots:
    void slot_localize();
    void slot_hideToSysTray();

private:
    void slot_activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_icon;
    QPointer<QWidget> m_activeWindow;
};

} // namespace vl::view
