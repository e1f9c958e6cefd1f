#pragma once

#include <QSharedPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class OnlineFormWidget;
}

namespace vl::controller {
class OnlineBackupController;
}
namespace vl::core {
class IActionController;
}

namespace vl::view {

class EulaDialog;

// The online account form: e-mail and password, and in create mode the
// confirmation and the licence box. It sends the request to the engine
// bridge and shows the outcome that the online-account controller reports.
class OnlineFormWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineFormWidget)

public:
    // The second argument is the initial mode: true logs in, false creates.
    OnlineFormWidget(QWidget* parent, bool loginMode);
    ~OnlineFormWidget() override;

    // How long a request may go unanswered before the form gives up on it.
    void setRequestTimeout(int milliseconds) { m_requestTimer.setInterval(milliseconds); }
    static constexpr int kDefaultRequestTimeoutMs = 90000;

signals:
    void signal_onlineAccountCreationSucceed();
    void signal_onlineAccountLoginSucceed();

public slots:
    void slot_localize();
    void slot_switchToLogginMode(bool pIsLogginMode);

private slots:
    void slot_validateForm();
    void slot_createOrLoginAccount();
    void slot_loginCreateAccountProcessResult(const QString& pMsg);
    void slot_requestTimedOut();
    void slot_showSignInRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initGraphic();
    void initConnect();
    void setModeTexts();
    void showError(const QString& text);
    // Says why the service no longer takes the kept sign-in; false when it does.
    bool showSignInRefusal();
    // The wait of a request: please-wait line, button off, time-out running.
    void beginRequest();
    // Ends the wait of a request: cursor back, please-wait line cleared.
    void endRequest();

    std::unique_ptr<Ui::OnlineFormWidget> m_ui;
    QSharedPointer<vl::core::IActionController> m_engine;
    QSharedPointer<vl::controller::OnlineBackupController> m_onlineController;
    bool m_loginMode;
    bool m_waitCursor = false;
    QTimer m_requestTimer;
    std::unique_ptr<EulaDialog> m_eulaDialog;
};

} // namespace vl::view
