#pragma once

#include "view/online/WidgetLocation.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class QDialog;

namespace Ui {
class OnlineLogOutWidget;
}

namespace vl::controller {
class OnlineBackupController;
}
namespace vl::core {
class BackupActionController;
}
namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

class IOnlineOptionsPopup;

// The account box of a logged-in online account: the account's e-mail, a
// button that opens the online options popup (or, inside that popup, logs
// the account out) and a link to the account's web access.
class OnlineLogOutWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(OnlineLogOutWidget)

public:
    OnlineLogOutWidget(QSharedPointer<vl::model::BackupProfileModel> profile, WidgetLocation location, QWidget* parent);
    ~OnlineLogOutWidget() override;

    // The visible parts follow at the next show.
    void setWidgetLocation(WidgetLocation location);

signals:
    void signal_onlineLogout();

public slots:
    void slot_localize();

private slots:
    void slot_openOnlineLink();
    void slot_openAdvancedSetting();
    void slot_onlineLogout();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initWidgetState();

    std::unique_ptr<Ui::OnlineLogOutWidget> m_ui;
    // A Qt child of the box, made on the first click.
    IOnlineOptionsPopup* m_popup = nullptr;
    QPointer<QDialog> m_popupDialog;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QSharedPointer<vl::controller::OnlineBackupController> m_onlineController;
    QSharedPointer<vl::core::BackupActionController> m_engine;
    WidgetLocation m_location;
};

} // namespace vl::view
