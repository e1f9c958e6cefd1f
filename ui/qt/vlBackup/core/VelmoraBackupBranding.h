#pragma once

#include "core/AbstractBranding.h"

namespace vl::branding {

// The backup edition. The engine's alias of the running bundle tells which
// personality it is: the backup application, the tray agent or the desktop edition.
class VelmoraBackupBranding : public AbstractBranding
{
public:
    explicit VelmoraBackupBranding(const QString& bundlePath);

    QString getStyleSheet() const override;
    ProductLine getProductLine() const override;
    QString getApplicationName() const override;
    QString getSysTrayIcon() const override;
    void setIsU3(bool u3) override;
    bool isBackupManager() const override;
    bool isBackupDesktop() const override;
    Qt::WindowFlags getWindowBorderPolicy() const override;
    Qt::WindowFlags getPopupBorderPolicy() const override;
    bool useBackupManager() override;
    int getMinimumSizePassword() const override;

private:
    QString m_alias;
    QString m_applicationName;
};

} // namespace vl::branding
