#pragma once

#include "core/TovenkBranding.h"

namespace vl::branding {

// A variant of the Tovenk edition; it differs only in a new profile's first selection.
class VadidoVurerBranding : public TovenkBranding
{
public:
    explicit VadidoVurerBranding(const QString& bundlePath)
        : TovenkBranding(bundlePath)
    { }

    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;
};

} // namespace vl::branding
