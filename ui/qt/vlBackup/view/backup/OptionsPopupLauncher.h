#pragma once

#include "model/SyncRule.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class QWidget;

namespace vl::controller {
class MainControllerBackup;
}
namespace vl::core {
class BackupActionController;
}
namespace vl::model {
class BackupProfileModel;
}

namespace vl::view {

class AdvancedOptionsWidgetWindow;
class AdvancedSettingsWidget;

// The main window's options edit: runs the options popup for the local or
// the online rule, asks for size estimates while it is open, and acts on its
// end: apply saves the profile and may start a backup, anything else puts
// back the options as they were before the popup opened.
class OptionsPopupLauncher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OptionsPopupLauncher)

public:
    enum Outcome {
        CANCELLED,
        SAVED,
        SAVED_AND_BACKED_UP,
        SAVED_AND_ONLINE_REQUESTED,
        SAVE_FAILED,
    };

    // window: the window the popup is centred over and whose error boxes it
    // owns; controller: backs up after a local apply that changed something.
    OptionsPopupLauncher(QSharedPointer<vl::model::BackupProfileModel> profile,
        QSharedPointer<vl::core::BackupActionController> actionController,
        QSharedPointer<vl::controller::MainControllerBackup> controller, QWidget* window);
    ~OptionsPopupLauncher() override;

    // Runs the popup modally for the location and acts on its result.
    Outcome showAdvSettingWidget(vl::model::SyncRuleLocation location);

    // The popup of the last edit, kept hidden after it closed.
    [[nodiscard]] QSharedPointer<AdvancedOptionsWidgetWindow> getOptionsPopup() const { return m_popup; }
    [[nodiscard]] QSharedPointer<AdvancedSettingsWidget> getOptionsEditor() const { return m_editor; }

public slots:
    // A run has started: an open popup ends as cancelled.
    void slot_runStarted();

private slots:
    void slot_setSizeEstimator();

private:
    [[nodiscard]] Outcome apply(vl::model::SyncRuleLocation location, bool changed);

    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QSharedPointer<vl::core::BackupActionController> m_actionController;
    QSharedPointer<vl::controller::MainControllerBackup> m_controller;
    QPointer<QWidget> m_window;
    QSharedPointer<AdvancedOptionsWidgetWindow> m_popup;
    QSharedPointer<AdvancedSettingsWidget> m_editor;
};

} // namespace vl::view
