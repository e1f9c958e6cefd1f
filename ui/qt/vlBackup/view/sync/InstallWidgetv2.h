#pragma once

#include "model/ConnectedDrivesModelv2.h"

#include <QString>
#include <QWidget>

namespace Ui {
class InstallWidgetv2;
}

namespace vl::view {

// The drive choice of both setup wizards: one button per connected drive in
// a scrolling row, the picked drive's name, description and sizes, and a
// Refresh button. Picking a drive makes its path the page's path; committing
// makes that path the install path.
class InstallWidgetv2 : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(InstallWidgetv2)

public:
    explicit InstallWidgetv2(QWidget* parent);
    ~InstallWidgetv2() override;

    // Megabytes as text to "<n.n><unit>": gigabytes from 1024 MB up.
    [[nodiscard]] QString transformSize(QString size) const;

    // The path of the drive picked last; empty while no drive is listed.
    [[nodiscard]] const QString& currentPath() const { return m_currentPath; }

signals:
    void signal_dirSelected();
    // The list came back empty: no drive is picked any more.
    void signal_dirCleared();
    void signal_dirCommited();
    void signal_languageChanged();

public slots:
    void slot_installDriveSelected();
    void slot_localize();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void slot_refresh();
    void slot_dataChanged();
    void slot_indexChanged();

private:
    void clearDriveInformation();

    Ui::InstallWidgetv2* ui = nullptr;
    vl::model::ConnectedDrivesModelv2 m_drives;
    QString m_currentPath;
};

} // namespace vl::view
