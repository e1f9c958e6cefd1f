#pragma once

class QWidget;

namespace vl::controller {

// What the application controller asks of the login window besides its
// notices (signal_windowClosed(), signal_newProfile(), signal_loginDone(),
// signal_showLoginWindow()).
class ILoginWindow
{
public:
    virtual ~ILoginWindow() = default;

    // The window itself: shown, closed, wired by its notices.
    [[nodiscard]] virtual QWidget* widget() = 0;
    // Runs the login controller's start. Called once, after the application
    // controller has wired the notices, so a login that ends at once (the sync
    // line's automatic login) still reaches it.
    virtual void startLogin() = 0;
    // True while an automatic login keeps the window hidden.
    [[nodiscard]] virtual bool isSilentMode() const = 0;
    // Puts up the profile chooser.
    virtual void slot_openChooseProfile() = 0;
};

} // namespace vl::controller
