/*
 * Greets the user with one translated message; the two flags are accepted but ignored.
 */
#include "BackupSetupWindow.h"

namespace vl::view {

BackupSetupWindow::BackupSetupWindow(bool, bool, QWidget* parent)
    : StartupDialog(QStringLiteral("QT_BACKUP_BCKP_SETUP_WELCOME"), parent)
{
    setObjectName(QStringLiteral("BackupSetupWindow"));
}

} // namespace vl::view
