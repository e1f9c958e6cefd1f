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

    // The tray agent's one controller for the tray agent; a new AppController
    // for the full application of either product line. Null for the desktop
    // personality, whose controller this build does not have yet, and when
    // no branding is set.
    [[nodiscard]] virtual QSharedPointer<AbstractAppController> createAppController();
};

} // namespace vl::controller
