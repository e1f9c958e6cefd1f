#pragma once

#include "core/IBranding.h"

#include <QSharedPointer>

namespace vl::branding {

// The process-wide branding, made once at start-up.
class BrandingSingleton
{
public:
    BrandingSingleton() = delete;

    // Null until a branding has been set.
    [[nodiscard]] static QSharedPointer<IBranding> getBranding();

    // Makes `branding` the process-wide branding, releasing an earlier one.
    static void setBranding(QSharedPointer<IBranding> branding);

private:
    static QSharedPointer<IBranding> branding_;
};

} // namespace vl::branding
