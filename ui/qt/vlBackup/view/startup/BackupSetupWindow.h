#pragma once

#include "StartupDialog.h"

namespace vl::view {

// The backup line's setup wizard window, first form: it greets the user; its
// pages arrive with the wizard's views.
class BackupSetupWindow : public StartupDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(BackupSetupWindow)

public:
    BackupSetupWindow(bool installed, bool engineStarted, QWidget* parent);

signals:
    void signal_setupDone();
    void signal_languageChanged();
    void signal_hideSystemTray();
};

} // namespace vl::view
