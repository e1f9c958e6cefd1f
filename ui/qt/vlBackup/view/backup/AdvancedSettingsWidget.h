#pragma once

#include "model/SyncRule.h"
#include "view/online/WidgetLocation.h"

#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace Ui {
class AdvancedSettingsWidget;
}

namespace vl::model {
class BackupOptionsModel;
class BackupProfileModel;
class NeedSyncModel;
class OptionFolderTreeModelBackup;
} // namespace vl::model

namespace vl::view {

class CalendarWidget;
class OnlineLogOutWidget;
class OnlineSpaceWidget;
class TreeViewWidget;

// The backup options editor: folders, file types and filters, general options
// and the online account's options of one profile. Every change of a control
// is written into the profile's options at once, and the controls are filled
// again whenever the options announce new values. Content of the options
// popup (popup mode) or a page of the setup wizard.
class AdvancedSettingsWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(AdvancedSettingsWidget)

public:
    AdvancedSettingsWidget(QSharedPointer<vl::model::BackupProfileModel> profile, QWidget* parent, bool popupMode);
    ~AdvancedSettingsWidget() override;

    // Shows the settings page of the rule location; run after slot_localize().
    void updateTabList(vl::model::SyncRuleLocation location);
    void setLogOutWidgetLocation(WidgetLocation location);
    // Editing ends: the local rule is current again.
    void onAdvancedSettingClose();
    // The user's changes raise the model's flag.
    void registreNeedSyncModel(const vl::model::NeedSyncModel& needSync) const;

    [[nodiscard]] bool nextStepAllowed() const { return m_targetsIncluded && m_sizeFits; }

signals:
    void signal_languageChanged();
    void signal_optionsModified();
    void signal_setOnlineAdvancedButtonVisible(bool visible);
    void signal_cancelOptions();
    void signal_saveAdvancedOptions();
    void signal_nextStepAllowed(bool allowed);
    void signal_onlineLogout();

public slots:
    void slot_localize();
    // Writes the whole state of the controls into the options.
    void slot_updateModel();

private slots:
    void slot_SizeFilterValueChanged(int value);
    void slot_manageOtherFileTypeEdit(bool);
    // Fills the controls from the options, writing nothing back.
    void slot_updateOptions();
    void slot_checkAllFiles(bool all);
    void slot_updateSizeEstimation();
    void slot_dateFilterSliderValueChanged(int pValue);
    void slot_liveBackupChecked(bool on);
    void slot_dateFilerCalendarChanged();
    void slot_onlineLogout();
    void slot_updateOnlineSpace();

private:
    void uiConnect();
    void uiDisconnect();
    void fillFilterLabels();
    void setLocationTexts(vl::model::SyncRuleLocation location);
    void publishNextStepAllowed();
    // The estimate the options hold against the drive's free space; false
    // when the rule shown is not the drive's.
    bool showSizeEstimate();
    // No estimate will come: the engine's reason stands where the figure would.
    void showSizeEstimateRefused(const QString& reason);

    Ui::AdvancedSettingsWidget* m_ui = nullptr;
    QSharedPointer<vl::model::BackupProfileModel> m_profile;
    QSharedPointer<vl::model::BackupOptionsModel> m_options;
    QStringList m_sizeFilterValues;
    QStringList m_sizeFilterLabels;
    QStringList m_dateFilterValues;
    QStringList m_dateFilterLabels;
    int m_localSizeIndex = 0;
    int m_onlineSizeIndex = 0;
    int m_dateIndex = 0;
    bool m_firstLoad = true;
    bool m_sizeFits = true;
    QPointer<QLabel> m_sizeRefusedLabel;
    bool m_targetsIncluded = true;
    bool m_popupMode = false;
    // The unit of the size selected, as the last estimate was shown.
    QString m_sizeUnitKey = QStringLiteral("BCKP_G_MB");
    // The last verdict this editor published; none before the first.
    std::optional<bool> m_lastNextStepAllowed;
    QSharedPointer<CalendarWidget> m_calendar;
    TreeViewWidget* m_treeView = nullptr;
    QSharedPointer<vl::model::OptionFolderTreeModelBackup> m_treeModel;
    QWidget* m_onlineSettingsPage = nullptr;
    QWidget* m_localSettingsPage = nullptr;
    OnlineLogOutWidget* m_logOutPanel = nullptr;
    OnlineSpaceWidget* m_onlineSpacePanel = nullptr;
};

} // namespace vl::view
