#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class OnlineCreationWidget;
}

namespace vl::view {

class OnlineFormWidget;

// The page shown while the profile has no logged-in online account: an
// advertising text, a link to the service's page and the account form, which
// the check box switches between creating an account and logging in.
class OnlineCreationWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineCreationWidget)

public:
    explicit OnlineCreationWidget(QWidget* parent);
    ~OnlineCreationWidget() override;

signals:
    void signal_onlineAccountCreationSucceed();

public slots:
    void slot_localize();

private slots:
    void slot_openUrl();
    void slot_switchState();
    void slot_displayLoginForm();

private:
    void initConnect();

    std::unique_ptr<Ui::OnlineCreationWidget> m_ui;
    OnlineFormWidget* m_form = nullptr;
};

} // namespace vl::view
