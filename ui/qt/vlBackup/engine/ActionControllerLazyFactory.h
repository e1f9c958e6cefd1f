#pragma once

#include "core/IBranding.h"
#include "engine/IActionController.h"

#include <QMap>
#include <QSharedPointer>

namespace vl::core {

// The process-wide engine controller of each product line, made on first use.
class ActionControllerLazyFactory
{
public:
    ActionControllerLazyFactory() = delete;

    // Line 0 means the current branding's own line. An unknown line is
    // remembered as empty and not retried.
    [[nodiscard]] static QSharedPointer<IActionController> getActionController(
        vl::branding::IBranding::ProductLine line);

    // Releases every controller; the next request makes them anew.
    static void release();

private:
    static QMap<vl::branding::IBranding::ProductLine, QSharedPointer<IActionController>> actionControllers_;
};

} // namespace vl::core
