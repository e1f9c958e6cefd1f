#pragma once

#include <QList>
#include <QSharedPointer>
#include <QWidget>

class QTimer;

namespace vl::core {
class IActionController;
}

namespace vl::model {
class LoginProfileModel;
class ProfileModel;
} // namespace vl::model

namespace vl::view {

class PleaseWaitDialog;

// What both product lines' profile choosers share: the login profile model,
// the profiles on offer and the engine bridge, and the six requests the
// login window wires, and how they wait for a deletion. The derived
// choosers fill the list and emit.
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
    // The engine deletes a profile as a job of its own: the chooser waits
    // for its end under the overlay (made with the first deletion) until
    // the timeout.
    void beginDeletionWait(QSharedPointer<PleaseWaitDialog>& overlay, QTimer& timeout);
    static void endDeletionWait(const QSharedPointer<PleaseWaitDialog>& overlay, QTimer& timeout);
    // The engine kept the profile: the person is told so.
    void showDeletionRefused();

    QSharedPointer<vl::model::LoginProfileModel> m_loginProfileModel;
    QList<QSharedPointer<vl::model::ProfileModel>> m_profileList;
    QSharedPointer<vl::core::IActionController> m_actionController;
};

} // namespace vl::view
