#pragma once

#include <QSharedPointer>

namespace vl::controller {

class AbstractAppController;
class BackupSetupController;

// Makes the application controller that fits the running branding. Holds no
// state; every call asks the branding anew.
class ControllerFactory
{
public:
    ControllerFactory() = default;
    virtual ~ControllerFactory() = default;

    // The backup setup wizard's controller: the desktop personality's (which
    // takes no flags) or the full application's; null off the backup line.
    [[nodiscard]] virtual QSharedPointer<BackupSetupController> createSetupController(
        bool installed, bool engineStarted, bool openedWithParent);
    // A new AppController for the full application of either product line, a
    // new DesktopAppController for the desktop personality. Null for the tray
    // agent, whose controller this build does not have yet, and when no
    // branding is set.
    [[nodiscard]] virtual QSharedPointer<AbstractAppController> createAppController();
};

} // namespace vl::controller
