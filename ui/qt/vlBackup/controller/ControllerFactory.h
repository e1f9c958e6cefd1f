#pragma once

#include <QSharedPointer>

namespace vl::controller {

class AbstractAppController;

// Makes the application controller that fits the running branding. Holds no
// state; every call asks the branding anew.
class ControllerFactory
{
public:
    ControllerFactory() = default;
    virtual ~ControllerFactory() = default;

    // A new AppController for the full application of either product line.
    // Null for the tray agent and the desktop personality, whose controllers
    // this build does not have yet, and when no branding is set.
    [[nodiscard]] virtual QSharedPointer<AbstractAppController> createAppController();
};

} // namespace vl::controller
