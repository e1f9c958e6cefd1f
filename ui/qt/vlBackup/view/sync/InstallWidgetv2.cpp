/*
 * Lets the user pick the drive to install to, with one button for each drive that m_drives lists.
 * Showing the page or pressing refresh has m_drives look again, and its signal_dataChanged makes
 * slot_dataChanged rebuild the row and click the default drive. A click runs slot_indexChanged,
 * which shows the drive's details and keeps its path in m_currentPath. Nothing is stored by that:
 * slot_installDriveSelected, called from outside or by a double click, writes the path to
 * InstallPathSingleton and then sends signal_dirCommited.
 */
#include "view/sync/InstallWidgetv2.h"

#include "ui_InstallWidgetv2.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "view/shell/PushButton.h"
#include "view/shell/PathText.h"
#include "view/shell/ViewText.h"

#include <QLayoutItem>

namespace vl::view {

namespace {

using vl::model::ConnectedDrivesModelv2;

// Without a branding object the current product line is assumed, so callers need no null test.
vl::branding::IBranding::ProductLine productLine()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding ? branding->getProductLine() : vl::branding::IBranding::PRODUCT_LINE_CURRENT;
}

QString tooltip(const char* key) { return richToolTip(key); }

// The kind of drive decides the picture (through the style sheet) and the tooltip.
void dressAs(QPushButton* button, int kind)
{
    switch (kind) {
    case ConnectedDrivesModelv2::DRIVE_FIXED:
        button->setObjectName(QStringLiteral("hardButtonv3"));
        button->setToolTip(tooltip("QT_BACKUP_BCKP_INSTALL_PANEL_EXTERNAL_HARD_DRIVE"));
        break;
    case ConnectedDrivesModelv2::DRIVE_REMOTE:
        button->setObjectName(QStringLiteral("networkButtonv3"));
        button->setToolTip(tooltip("QT_SYNC_NETWORKDRIVE"));
        break;
    case ConnectedDrivesModelv2::DRIVE_MP3:
        button->setObjectName(QStringLiteral("mp3Buttonv3"));
        button->setToolTip(tooltip("QT_BACKUP_BCKP_INSTALL_PANEL_MP3_PLAYER"));
        break;
    default:
        // Kinds without a case of their own also end up here and are shown as USB drives.
        button->setObjectName(QStringLiteral("usbButtonv3"));
        button->setToolTip(tooltip("QT_BACKUP_BCKP_INSTALL_PANEL_USB_DRIVE"));
        break;
    }
}

// A button would take "&" as a shortcut mark; a drive's name is shown as it is.
QString buttonText(QString name) { return name.replace(QLatin1Char('&'), QLatin1String("&&")); }

// Name of the dynamic property that holds a button's position in m_drives. The position fits only
// the list the button was built from, which is why each change of the list rebuilds all buttons.
constexpr char kDriveIndex[] = "driverIndex";

} // namespace

InstallWidgetv2::InstallWidgetv2(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::InstallWidgetv2)
{
    ui->setupUi(this);
    connect(&m_drives, &ConnectedDrivesModelv2::signal_dataChanged, this, &InstallWidgetv2::slot_dataChanged);
    connect(ui->refreshButton, &QPushButton::clicked, this, &InstallWidgetv2::slot_refresh);
    if (productLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC) {
        ui->horizontalSpacer->changeSize(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        ui->horizontalSpacer_2->changeSize(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        // A spacer does not tell its layout that its size changed; the layout has to be
        // invalidated to take the new widths into account.
        ui->horizontalLayout_5->invalidate();
    }
}

InstallWidgetv2::~InstallWidgetv2() { delete ui; }

// Drives may have come or gone while the page was hidden, so the list is read again at each
// showing.
void InstallWidgetv2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_drives.refresh();
}

void InstallWidgetv2::slot_refresh() { m_drives.refresh(); }

void InstallWidgetv2::slot_dataChanged()
{
    QLayout* row = ui->horizontalLayout_4;
    // Always takes item 0, because removing an item moves the rest down. The widget is fetched
    // before its item is deleted, since the item is the only way to it and does not own it.
    while (QLayoutItem* item = row->itemAt(0)) {
        QWidget* button = item->widget();
        row->removeItem(item);
        delete item;
        delete button;
    }

    const QString defaultPath = m_drives.getDefaultDevicePath();
    const QSize buttonSize = productLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP ? QSize(120, 125)
                                                                                            : QSize(100, 125);
    for (int i = 0; i < m_drives.count(); ++i) {
        const ConnectedDrivesModelv2::DeviceItem drive = m_drives.getDeviceItem(static_cast<unsigned int>(i));
        auto* button = new widget::PushButton(buttonText(drive.name));
        dressAs(button, drive.kind);
        button->setProperty(kDriveIndex, i);
        button->setFixedSize(buttonSize);
        connect(button, &QPushButton::clicked, this, &InstallWidgetv2::slot_indexChanged);
        // A double click commits the drive clicked, even when its first click
        // did not reach the button as a click of its own.
        connect(button, &widget::PushButton::signal_doubleclicked, this, [this, button] {
            if (!button->isChecked())
                button->click();
            slot_installDriveSelected();
        });
        button->setCheckable(true);
        // Exclusive among buttons with the same parent, so picking one drive releases the one
        // picked before.
        button->setAutoExclusive(true);
        row->addWidget(button);
        if (drive.path == defaultPath) {
            // A real click is needed, since it runs slot_indexChanged, which fills the labels,
            // sets m_currentPath and sends signal_dirSelected; setChecked alone would only change
            // the look. It comes after the connection, the checkable setting and addWidget, all of
            // which it relies on.
            button->click();
            button->setChecked(true);
        }
    }

    // With no drive left the last pick is gone too: nothing may be committed to it.
    if (m_drives.count() == 0 && !m_currentPath.isEmpty()) {
        m_currentPath.clear();
        clearDriveInformation();
        // Sent only when a path was held, so repeated refreshes without drives do not announce the
        // loss again.
        emit signal_dirCleared();
    }
}

// Works only as the slot of a drive button: a direct call has no sender and returns without a
// change.
void InstallWidgetv2::slot_indexChanged()
{
    const auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const int index = button->property(kDriveIndex).toInt();
    // The index is tested against the list as it is now, which may be shorter than when the button
    // was made.
    if (index < 0 || index >= m_drives.count())
        return;
    const ConnectedDrivesModelv2::DeviceItem drive = m_drives.getDeviceItem(static_cast<unsigned int>(index));
    // A drive's label and where it is mounted may be longer than the page is wide.
    setPathText(*ui->labelName, drive.name, 2);
    setPathText(*ui->labelDescription, drive.description, 2);
    ui->labelSize->setText(transformSize(drive.free) + QStringLiteral(" / ") + transformSize(drive.capacity));
    m_currentPath = drive.path;
    emit signal_dirSelected();
}

// Does nothing while no drive is picked. The path is stored before the signal goes out, so a
// listener already finds it in InstallPathSingleton.
void InstallWidgetv2::slot_installDriveSelected()
{
    if (m_currentPath.isEmpty())
        return;
    vl::core::InstallPathSingleton::setInstallPath(m_currentPath, false);
    emit signal_dirCommited();
}

void InstallWidgetv2::slot_localize()
{
    ui->labelInstall->setText(translate("QT_SYNC_INSTALL_QUESTION"));
    ui->refreshButton->setText(translate("QT_SYNC_BUTTON_REFRESH"));
    ui->labelHeaderName->setText(translate("QT_BACKUP_BCKP_INSTALL_PANEL_NAME"));
    ui->labelHeaderDescription->setText(translate("QT_BACKUP_BCKP_INSTALL_PANEL_DESCRIPTION"));
    ui->labelHeaderSize->setText(translate("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_SIZE"));
    emit signal_languageChanged();
}

// Takes a number of megabytes as text and gives one decimal with a translated unit. "1536" becomes
// 1.5 with the gigabyte unit and "512" becomes 512.0 with the megabyte unit; exactly 1024 already
// counts as 1.0 gigabyte. Text that is not a number converts to 0 and shows as 0.0 megabytes.
QString InstallWidgetv2::transformSize(QString size) const
{
    const double megabytes = size.toDouble();
    if (megabytes / 1024.0 >= 1.0)
        return QString::number(megabytes / 1024.0, 'f', 1) + translate("QT_BACKUP_BCKP_G_GB");
    return QString::number(megabytes, 'f', 1) + translate("QT_BACKUP_BCKP_G_MB");
}

// Puts a dash in each detail label, so that the data of a drive that is gone does not stay on the
// page.
void InstallWidgetv2::clearDriveInformation()
{
    const QString none = QStringLiteral("-");
    setPathText(*ui->labelName, none);
    setPathText(*ui->labelDescription, none);
    ui->labelSize->setText(none);
}

} // namespace vl::view
