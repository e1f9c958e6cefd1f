#pragma once

#include "core/VelmoraBackupBranding.h"

namespace vl::branding {

// The Tovenk OEM edition: a shorter, more automatic setup and four languages.
class TovenkBranding : public VelmoraBackupBranding
{
public:
    explicit TovenkBranding(const QString& bundlePath);

    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;

    QString getStyleSheet() const override;
    QString getSplashScreen() const override;
    QString getPleaseWait() const override;
    QString getWebSite() const override;
    QString getBackupManagerIcon(bool installed) const override;
    bool autoMinimise() const override;
    bool autoMainScreen() const override;
    bool showVideo() const override;
    bool skipBasicOptions() const override;
    bool autoInstallBackupManager() const override;
    int getMainWindowDefaultTab() const override;
    QMap<int, QString> supportedLanguage() const override;

    // The tray-agent icons of the OEM editions that ship their own.
    [[nodiscard]] static QString backupManagerIcon(bool installed);
};

} // namespace vl::branding
