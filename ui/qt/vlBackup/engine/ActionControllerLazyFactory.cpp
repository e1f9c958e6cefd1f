/*
 * Keeps the engine controllers in one static map keyed by product line, filled through
 * ActionControllerFactory.
 */
#include "engine/ActionControllerLazyFactory.h"

#include "core/BrandingSingleton.h"
#include "engine/ActionControllerFactory.h"

namespace vl::core {

QMap<vl::branding::IBranding::ProductLine, QSharedPointer<IActionController>>
    ActionControllerLazyFactory::actionControllers_;

QSharedPointer<IActionController> ActionControllerLazyFactory::getActionController(
    vl::branding::IBranding::ProductLine line)
{
    // Resolved before the lookup, so the current line and the same line named outright share one
    // entry.
    if (line == vl::branding::IBranding::PRODUCT_LINE_CURRENT) {
        const auto branding = vl::branding::BrandingSingleton::getBranding();
        if (!branding)
            return {};
        line = branding->getProductLine();
    }
    auto it = actionControllers_.find(line);
    if (it == actionControllers_.end())
        it = actionControllers_.insert(line, ActionControllerFactory::getActionController(line));
    return it.value();
}

// Drops the map's references; a controller still held elsewhere lives on.
void ActionControllerLazyFactory::release() { actionControllers_.clear(); }

} // namespace vl::core
