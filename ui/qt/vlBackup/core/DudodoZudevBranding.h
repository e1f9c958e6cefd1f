#pragma once

#include "core/TovenkBranding.h"

namespace vl::branding {

// A variant of the Tovenk edition; it differs only in a new profile's first selection.
class DudodoZudevBranding : public TovenkBranding
{
public:
    explicit DudodoZudevBranding(const QString& bundlePath)
        : TovenkBranding(bundlePath)
    { }

    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;
};

} // namespace vl::branding
