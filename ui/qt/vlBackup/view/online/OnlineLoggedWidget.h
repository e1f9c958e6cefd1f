#pragma once

#include "view/online/WidgetLocation.h"

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class OnlineLoggedWidget;
}

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

class OnlineLogOutWidget;
class OnlineRemoteWidget;
class OnlineSpaceWidget;

// The page of a logged-in online account on its own computer: the account
// box, the online space and, in the main window only, the online backup control.
class OnlineLoggedWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineLoggedWidget)

public:
    OnlineLoggedWidget(QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent);
    ~OnlineLoggedWidget() override;

public slots:
    void slot_localize();
    void slot_updateOnlineSpace();

private:
    void initGraphic();

    std::unique_ptr<Ui::OnlineLoggedWidget> m_ui;
    OnlineLogOutWidget* m_logOutWidget = nullptr;
    OnlineSpaceWidget* m_spaceWidget = nullptr;
    OnlineRemoteWidget* m_remoteWidget = nullptr;
    WidgetLocation m_location;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
};

} // namespace vl::view
