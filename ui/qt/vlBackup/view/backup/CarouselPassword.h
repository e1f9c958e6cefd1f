#pragma once

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class CarouselPassword;
}

namespace vl::model {
class LoginProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::view {

// The selected profile's logo, name, password field and hint under the
// carousel. The typed password goes straight into the login profile model.
class CarouselPassword : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CarouselPassword)

public:
    explicit CarouselPassword(QWidget* parent);
    ~CarouselPassword() override;

    // The profile could not be opened: the typed password is dropped from
    // the field and the model, and the error line shown.
    void showMessageProfileError();
    void updateNewHint(const QString& hint);

signals:
    void signal_changePassword();
    void signal_enterKeyPressed();

public slots:
    void slot_selectedProfileChanged(QSharedPointer<vl::model::ProfileModel> model);
    void slot_localize();

private slots:
    void slot_changePassword();
    void slot_typedPwdChanged(const QString& text);
    void on_passwordField_textChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::CarouselPassword> m_ui;
    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
};

} // namespace vl::view
