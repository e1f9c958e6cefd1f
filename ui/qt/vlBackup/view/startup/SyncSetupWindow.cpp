/*
 * Greets the user through StartupDialog with one message key; both flags are ignored.
 */
#include "SyncSetupWindow.h"

namespace vl::view {

SyncSetupWindow::SyncSetupWindow(bool, bool, QWidget* parent)
    : StartupDialog(QStringLiteral("QT_SYNC_UFD_WELCOME_MESSAGE"), parent)
{
    setObjectName(QStringLiteral("SyncSetupWindow"));
}

} // namespace vl::view
