#pragma once

#include <QSharedPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class BackupSummaryWidget;
}

namespace vl::model {
class ProfileModel;
}

namespace vl::view {

// A profile's last backup date (or that its last run was interrupted), number
// of files and size, and, in the main window, a link-like line with the state
// of the online backup.
class BackupSummaryWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupSummaryWidget)

public:
    BackupSummaryWidget(QSharedPointer<vl::model::ProfileModel> model, bool flag, QWidget* parent);
    BackupSummaryWidget(bool flag, QWidget* parent);
    ~BackupSummaryWidget() override;

    void setOnlineInfoVisible(bool visible);
    void onlineStatusChanged(bool active);

signals:
    void signal_onlineStatusClicked();

public slots:
    void slot_selectedProfileChanged(QSharedPointer<vl::model::ProfileModel> model);
    void slot_localize();
    void slot_onlineStatusClicked();

private:
    void init(bool flag);
    void showFigures(const vl::model::ProfileModel& model);

    std::unique_ptr<Ui::BackupSummaryWidget> m_ui;
    QWeakPointer<vl::model::ProfileModel> m_profile; // the profile shown, again on a change of language
};

} // namespace vl::view
