/*
 * Picks the branding class for a product identifier from a table of factory functions and holds
 * the single instance in a static shared pointer. init() creates the object first and names it
 * afterwards, because the constructors are not given the name.
 */
#include "core/BrandingSingleton.h"

#include "core/BrisaulBranding.h"
#include "core/DudodoZudevBranding.h"
#include "core/OmbrixBranding.h"
#include "core/TovenkBranding.h"
#include "core/VadidoVurerBranding.h"
#include "core/VelmoraBackupBranding.h"
#include "core/VelmoraSyncBranding.h"
#include "core/ZudiraDuriraBranding.h"

namespace vl::branding {

namespace {

using Make = QSharedPointer<IBranding> (*)(const QString& bundlePath);

// One instantiation per brand class gives functions of the same signature, so that they fit in one
// table; makeSync takes the path only for that reason.
template <class Branding> QSharedPointer<IBranding> makeBackup(const QString& bundlePath)
{
    return QSharedPointer<Branding>::create(bundlePath);
}

QSharedPointer<IBranding> makeSync(const QString&) { return QSharedPointer<VelmoraSyncBranding>::create(); }

} // namespace

QSharedPointer<IBranding> BrandingSingleton::branding_;

void BrandingSingleton::init(const QString& productId, const QString& bundlePath)
{
    const struct {
        const char* productId;
        Make make;
    } brandings[] = {
        { "VELMORASYNC", &makeSync },
        { "VELMORAONLINE", &makeBackup<VelmoraBackupBranding> },
        { "BRISAUL", &makeBackup<BrisaulBranding> },
        { "TOVENK", &makeBackup<TovenkBranding> },
        { "VADIDOVURER", &makeBackup<VadidoVurerBranding> },
        { "DUDODOZUDEV", &makeBackup<DudodoZudevBranding> },
        { "ZUDIRADURIRA", &makeBackup<ZudiraDuriraBranding> },
        { "OMBRIX", &makeBackup<OmbrixBranding> },
        { "PELLUN", &makeBackup<VelmoraBackupBranding> },
    };

    // The name starts as the identifier itself, so two rows that share a class still get different
    // branding names.
    QString brandingName = productId;
    Make make = nullptr;
    for (const auto& branding : brandings) {
        if (productId == QLatin1String(branding.productId)) {
            make = branding.make;
            break;
        }
    }
    // The comparison is exact, case included, so an identifier in lower case ends up here as well.
    if (!make) {
        brandingName = QStringLiteral("VELMORAONLINE");
        make = &makeBackup<VelmoraBackupBranding>;
    }
    branding_ = make(bundlePath);
    branding_->setBrandingName(brandingName);
}

// Returns a shared owner: a caller that keeps it holds the earlier branding alive after a
// replacement.
QSharedPointer<IBranding> BrandingSingleton::getBranding() { return branding_; }

void BrandingSingleton::setBranding(QSharedPointer<IBranding> branding) { branding_ = std::move(branding); }

} // namespace vl::branding
