/*
 * An abstract interface through which callers get names, pictures, window flags, languages and
 * start-up choices from a concrete edition. Most answers are plain queries; the U3 flag and the
 * branding name can also be set, and applyBrandingSpecificOptions acts on the options model passed
 * to it.
 */
#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <Qt>

namespace vl::model {
// Declared only, since the interface just passes a shared pointer to it; an edition that calls the
// model needs its full header.
class BackupOptionsModel;
}

namespace vl::branding {

// Everything that differs between product lines and OEM editions.
class IBranding
{
public:
    enum ProductLine : int {
        PRODUCT_LINE_CURRENT = 0,
        PRODUCT_LINE_BACKUP = 1,
        PRODUCT_LINE_SYNC = 2,
    };

    // Virtual, so that deleting an edition through an IBranding pointer runs its own destructor.
    virtual ~IBranding() = default;

    virtual long getProductID() const = 0;
    virtual QString getStyleSheet() const = 0;
    virtual ProductLine getProductLine() const = 0;
    virtual QString getProductLineStr() const = 0;
    virtual QString getApplicationName() const = 0;
    virtual QString getDataFolderName() const = 0;
    virtual QUrl getRedirectWebPage(QString origin, const QString& language) const = 0;
    virtual QString getSysTrayIcon() const = 0;
    virtual QString getSplashScreen() const = 0;
    virtual QString getPleaseWait() const = 0;
    virtual bool isU3() const = 0;
    virtual void setIsU3(bool u3) = 0;
    virtual bool isBackupManager() const = 0;
    virtual bool isBackupDesktop() const = 0;
    // Returns a reference, so an edition must hold the string itself and cannot answer with a
    // temporary.
    virtual const QString& getBrandingName() const = 0;
    virtual void setBrandingName(const QString& name) = 0;
    virtual Qt::WindowFlags getWindowBorderPolicy() const = 0;
    virtual Qt::WindowFlags getPopupBorderPolicy() const = 0;
    // Not const, so a const IBranding cannot be asked this; the same holds for isOnlineSupported.
    virtual bool useBackupManager() = 0;
    virtual bool isOnlineSupported() = 0;
    virtual QString getBackupManagerIcon(bool installed) const = 0;
    virtual void applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const = 0;
    virtual bool skipBasicOptions() const = 0;
    virtual bool autoInstallBackupManager() const = 0;
    virtual bool autoMinimise() const = 0;
    virtual bool autoMainScreen() const = 0;
    virtual bool showVideo() const = 0;
    virtual int getMainWindowDefaultTab() const = 0;
    virtual QMap<int, QString> supportedLanguage() const = 0;
    virtual QString getWebSite() const = 0;
    virtual int getMinimumSizePassword() const = 0;
};

} // namespace vl::branding
