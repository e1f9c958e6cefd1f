/*
 * Builds the backup welcome header from its form and deletes the form object with the widget.
 */
#include "view/sync/WelcomeTopBackup.h"

#include "ui_WelcomeTopBackup.h"

namespace vl::view {

WelcomeTopBackup::WelcomeTopBackup(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::WelcomeTopBackup)
{
    ui->setupUi(this);
}

WelcomeTopBackup::~WelcomeTopBackup() { delete ui; }

} // namespace vl::view
