#pragma once

#include "core/IBranding.h"

#include <QSharedPointer>

namespace vl::branding {

// The process-wide branding, made once at start-up.
class BrandingSingleton
{
public:
    BrandingSingleton() = delete;

    // Creates the branding of `productId` (an unknown one gets the backup
    // edition, named "VELMORAONLINE") and makes it the process-wide branding.
    static void init(const QString& productId, const QString& bundlePath);

    // Null until a branding has been set.
    [[nodiscard]] static QSharedPointer<IBranding> getBranding();

    // Makes `branding` the process-wide branding, releasing an earlier one.
    static void setBranding(QSharedPointer<IBranding> branding);

private:
    static QSharedPointer<IBranding> branding_;
};

} // namespace vl::branding
