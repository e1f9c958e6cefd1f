/*
 * Declares the sync counterpart of VelmoraBackupBranding, deriving from AbstractBranding directly
 * and holding no data of its own.
 */
#pragma once

#include "core/AbstractBranding.h"

namespace vl::branding {

// The sync edition.
class VelmoraSyncBranding : public AbstractBranding
{
public:
    // Creating an object changes engine state: it sets the APPALIAS meta tag.
    VelmoraSyncBranding();

    QString getStyleSheet() const override;
    ProductLine getProductLine() const override;
    QString getApplicationName() const override;
    QString getDataFolderName() const override;
    QString getSysTrayIcon() const override;
    QString getSplashScreen() const override;
    QString getPleaseWait() const override;
};

} // namespace vl::branding
