#pragma once

#include <QList>
#include <QSharedPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vl::core {
class IActionController;
}

namespace vl::model {
class LoginProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::view {

// The profile chooser, first form: a list of the engine's profiles, a
// password field and the requests both product lines' choosers make; the
// carousel and list choosers replace it. It speaks the choosers' signals and
// slots by name, so the login window wires it as it wires them.
class StartupChooseProfile : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(StartupChooseProfile)

public:
    StartupChooseProfile(QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent);
    ~StartupChooseProfile() override;

signals:
    void signal_openPinCode();
    void signal_openLostAndFound();
    void signal_quitApplication();
    void signal_newProfile();
    void signal_openProfile();
    void signal_profileListEmpty();
    void signal_languageChanged();

public slots:
    void slot_localize();
    void slot_profileOpenError();
    void slot_profileDeletedUpdate();
    void slot_clickedPinCode(const QString& key);
    void slot_changeStateDirection(bool closed);

private:
    void fillProfileList();
    void selectProfile(int index);
    void openProfile();

    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
    QList<QSharedPointer<vl::model::ProfileModel>> m_profiles;
    QSharedPointer<vl::core::IActionController> m_actionController;
    QLabel* m_title = nullptr;
    QComboBox* m_profileList = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_newProfile = nullptr;
    QPushButton* m_keypad = nullptr;
    QPushButton* m_quit = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace vl::view
