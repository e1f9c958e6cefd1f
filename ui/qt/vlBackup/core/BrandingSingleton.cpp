#include "core/BrandingSingleton.h"

namespace vl::branding {

QSharedPointer<IBranding> BrandingSingleton::branding_;

QSharedPointer<IBranding> BrandingSingleton::getBranding() { return branding_; }

void BrandingSingleton::setBranding(QSharedPointer<IBranding> branding) { branding_ = std::move(branding); }

} // namespace vl::branding
