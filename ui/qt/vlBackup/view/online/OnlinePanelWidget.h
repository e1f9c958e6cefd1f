#pragma once

#include "view/online/WidgetLocation.h"

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class OnlinePanelWidget;
}

namespace vl::controller {
class OnlineBackupController;
}
namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

class OnlineCreationWidget;
class OnlineLoggedWidget;
class OnlineLoginVisit;

// Where a backup profile's online account is shown, in the setup wizard's
// online page (location 1) or the main window's online tab (location 3): the
// creation page, the logged-in page or, in the main window on another
// computer, the visiting page, switched as the online state changes.
class OnlinePanelWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlinePanelWidget)

public:
    OnlinePanelWidget(
        QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent = nullptr);
    ~OnlinePanelWidget() override;

public slots:
    void slot_localize();

private slots:
    void slot_switchState(bool logged);

private:
    void initConnect();
    void showPage(QWidget* shown, QWidget* replaced);

    std::unique_ptr<Ui::OnlinePanelWidget> m_ui;
    OnlineCreationWidget* m_creationWidget = nullptr;
    OnlineLoggedWidget* m_loggedWidget = nullptr;
    OnlineLoginVisit* m_visitWidget = nullptr;
    WidgetLocation m_location;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QSharedPointer<vl::controller::OnlineBackupController> m_controller;
};

} // namespace vl::view
