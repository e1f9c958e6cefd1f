#pragma once

#include "core/VelmoraBackupBranding.h"

namespace vl::branding {

// The Ombrix OEM edition: its pictures, its web site, and a run that minimises itself.
class OmbrixBranding : public VelmoraBackupBranding
{
public:
    explicit OmbrixBranding(const QString& bundlePath);

    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;

    QString getStyleSheet() const override;
    QString getSplashScreen() const override;
    QString getPleaseWait() const override;
    QString getWebSite() const override;
    QString getBackupManagerIcon(bool installed) const override;
    bool autoMinimise() const override;
    bool autoMainScreen() const override;
    bool showVideo() const override;
};

} // namespace vl::branding
