#pragma once

#include <QList>
#include <QSharedPointer>
#include <QWidget>

namespace vl::core {
class IActionController;
}

namespace vl::model {
class LoginProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::view {

// What both product lines' profile choosers share: the login profile model,
// the profiles on offer and the engine bridge, and the six requests the
// login window wires. The derived choosers fill the list and emit.
class AbstractChooseProfileWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(AbstractChooseProfileWidget)

public:
    AbstractChooseProfileWidget(QSharedPointer<vl::model::LoginProfileModel> loginProfileModel, QWidget* parent);
    ~AbstractChooseProfileWidget() override;

signals:
    void signal_openPinCode();
    void signal_openLostAndFound();
    void signal_quitApplication();
    void signal_newProfile();
    void signal_openProfile();
    void signal_profileListEmpty();

protected:
    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
    QList<QSharedPointer<vl::model::ProfileModel>> m_profileList;
    QSharedPointer<vl::core::IActionController> m_actionController;
};

} // namespace vl::view
