#pragma once

#include "core/IBranding.h"
#include "engine/IActionController.h"

#include <QSharedPointer>

namespace vl::core {

// Makes a new engine controller for a product line on every call.
class ActionControllerFactory
{
public:
    ActionControllerFactory() = delete;

    // Empty for a line that has no controller.
    [[nodiscard]] static QSharedPointer<IActionController> getActionController(
        vl::branding::IBranding::ProductLine line);
};

} // namespace vl::core
