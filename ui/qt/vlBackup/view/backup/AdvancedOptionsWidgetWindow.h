#pragma once

#include "view/online/IOnlineOptionsPopup.h"
#include "view/shell/VlWindow.h"

#include <QSharedPointer>

namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

class AdvancedSettingsWidget;

// The modal options popup: one options editor in the branded frame with
// apply and cancel. Its caller acts on the result of exec(): 1 to keep the
// edited options, 0 to discard them.
class AdvancedOptionsWidgetWindow : public VlWindow, public IOnlineOptionsPopup
{
    Q_OBJECT
    Q_DISABLE_COPY(AdvancedOptionsWidgetWindow)

public:
    AdvancedOptionsWidgetWindow(QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent);
    ~AdvancedOptionsWidgetWindow() override;

    [[nodiscard]] QSharedPointer<AdvancedSettingsWidget> getAdvancedSettingWidget() const { return m_editor; }

    // The account box's options button opens this popup.
    static void registerAsOnlineOptionsPopup();

    // IOnlineOptionsPopup
    QDialog* dialog() override { return this; }
    void showOnlineTab() override;
    void setLogOutWidgetLocation(WidgetLocation location) override;

signals:
    void signal_saveAdvancedOptions();
    void signal_cancelOptions();

public slots:
    void slot_localize();
    void slot_clickCancelButton() override;
    void slot_OkClicked();
    void slot_allowNextStep(bool allowed);

private:
    void resizeToPopup();
    void initPopup();
    void initAllConnect();

    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QSharedPointer<AdvancedSettingsWidget> m_editor;
};

} // namespace vl::view
