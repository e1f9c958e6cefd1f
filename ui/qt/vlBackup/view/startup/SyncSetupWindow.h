#pragma once

#include "StartupDialog.h"

namespace vl::view {

// The sync line's setup wizard window, first form: it greets the user; its
// pages arrive with the wizard's views.
class SyncSetupWindow : public StartupDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(SyncSetupWindow)

public:
    SyncSetupWindow(bool installed, bool engineStarted, QWidget* parent);

signals:
    void signal_setupDone();
    void signal_languageChanged();
    void signal_hideSystemTray();
};

} // namespace vl::view
