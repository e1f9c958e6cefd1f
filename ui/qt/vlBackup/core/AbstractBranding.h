#pragma once

#include "core/IBranding.h"

namespace vl::branding {

// Default answers of every branding; the brand classes override what differs.
class AbstractBranding : public IBranding
{
public:
    long getProductID() const override;
    QString getStyleSheet() const override;
    ProductLine getProductLine() const override;
    QString getProductLineStr() const override;
    QString getApplicationName() const override;
    QString getDataFolderName() const override;
    QUrl getRedirectWebPage(QString origin, const QString& language) const override;
    QString getSysTrayIcon() const override;
    QString getSplashScreen() const override;
    QString getPleaseWait() const override;
    bool isU3() const override;
    void setIsU3(bool u3) override;
    bool isBackupManager() const override;
    bool isBackupDesktop() const override;
    const QString& getBrandingName() const override;
    void setBrandingName(const QString& name) override;
    Qt::WindowFlags getWindowBorderPolicy() const override;
    Qt::WindowFlags getPopupBorderPolicy() const override;
    bool useBackupManager() override;
    bool isOnlineSupported() override;
    QString getBackupManagerIcon(bool installed) const override;
    void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const override;
    bool skipBasicOptions() const override;
    bool autoInstallBackupManager() const override;
    bool autoMinimise() const override;
    bool autoMainScreen() const override;
    bool showVideo() const override;
    int getMainWindowDefaultTab() const override;
    QMap<int, QString> supportedLanguage() const override;
    QString getWebSite() const override;
    int getMinimumSizePassword() const override;

protected:
    // Office documents only: documents, presentations and spreadsheets.
    static void applyOfficeSelection(vl::model::BackupOptionsModel& options);

    // The text of a compiled-in style sheet, Latin-1 up to the first NUL;
    // empty when the resource cannot be opened.
    QString loadCssFile(const QString& path) const;

private:
    bool m_u3 = false;
    QString m_brandingName;
};

} // namespace vl::branding
