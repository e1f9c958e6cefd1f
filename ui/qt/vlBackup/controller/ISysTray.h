#pragma once

class QObject;
class QWidget;

namespace vl::controller {

// The tray icon as the application controller drives it. Its notices
// (signal_showActiveWindow(), signal_hideActiveWindow()) and slots
// (slot_localize(), slot_hideToSysTray()) are reached through object().
class ISysTray
{
public:
    virtual ~ISysTray() = default;

    [[nodiscard]] virtual QObject* object() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The window the tray shows and hides.
    virtual void setActiveWinwdow(QWidget* window) = 0;
};

} // namespace vl::controller
