#pragma once

#include "core/VelmoraBackupBranding.h"

namespace vl::branding {

// The Brisaul OEM edition: its pictures and web site.
class BrisaulBranding : public VelmoraBackupBranding
{
public:
    explicit BrisaulBranding(const QString& bundlePath);

    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;

    QString getStyleSheet() const override;
    QString getSplashScreen() const override;
    QString getPleaseWait() const override;
    QString getWebSite() const override;
};

} // namespace vl::branding
