#pragma once

#include "controller/ILoginWindow.h"
#include "view/shell/VlWindow.h"

#include <QSharedPointer>

namespace vl::branding {
class IBranding;
}

namespace vl::controller {
class LoginController;
}

namespace vl::core {
class IActionController;
}

namespace vl::view {

class LostAndFoundWidget;
class PinCodeDialog;

// The login window: the product line's profile chooser in the branded frame,
// with the on-screen keypad beside it and the owner-details form on the sync
// line. It runs its login
// controller and reports a successful login as signal_loginDone(); the
// application controller decides what opens next and whether it is shown.
class LoginWindow : public VlWindow, public vl::controller::ILoginWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginWindow)

public:
    explicit LoginWindow(QWidget* parent);
    ~LoginWindow() override;

    QWidget* widget() override { return this; }
    // Starts the login sequence. Apart from the constructor so that whoever
    // made the window has wired its notices first: an automatic login may end
    // before this returns.
    void startLogin() override;
    [[nodiscard]] bool isSilentMode() const override;

signals:
    void signal_changeStateDirection(bool closed);
    // The owner-details form is about to open: it loads what the engine keeps.
    void signal_LostAndFoundToLoad();
    void signal_loginDone();
    void signal_newProfile();
    // An automatic login was refused: whoever keeps the window hidden shows it now.
    void signal_showLoginWindow();

public slots:
    void slot_localize();
    void slot_openChooseProfile() override;

private slots:
    void slot_openPinCode();
    void slot_openLostAndFound();
    // The chooser needs another height: the frame fits around it, within the screen.
    void slot_fitChooser(int height);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] bool isSyncLine() const;
    [[nodiscard]] QRect keypadPlace() const;
    void wireChooser();
    // The owner-details form and its five connections; sync line only.
    void wireLostAndFound();

    QSharedPointer<vl::controller::LoginController> m_loginController;
    QSharedPointer<QWidget> m_chooser;
    QSharedPointer<PinCodeDialog> m_pinCode;
    QSharedPointer<LostAndFoundWidget> m_lostAndFound;
    QSharedPointer<vl::core::IActionController> m_actionController;
    QSharedPointer<vl::branding::IBranding> m_branding;
    bool m_chooserWired = false;
};

} // namespace vl::view
