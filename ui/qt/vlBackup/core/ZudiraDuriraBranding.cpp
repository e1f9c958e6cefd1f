/*
 * Applies this branding's office choice to a backup options model, which must not be null.
 */
#include "core/ZudiraDuriraBranding.h"

#include "model/BackupOptionsModel.h"

namespace vl::branding {

void ZudiraDuriraBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    applyOfficeSelection(*options);
}

} // namespace vl::branding
