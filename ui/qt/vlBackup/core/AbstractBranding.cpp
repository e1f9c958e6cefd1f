/*
 * Supplies the answers a brand falls back on: product line, window flags, pictures, start-up
 * choices and style sheet text. A brand class changes an answer by overriding it, and the methods
 * here that ask for it through a virtual call follow along. The only state is the U3 flag and the
 * branding name, both set from outside after construction. The two option methods write a whole
 * set of choices into a BackupOptionsModel and then call updateOptions().
 */
#include "core/AbstractBranding.h"

#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"

#include <QFile>
#include <QUrlQuery>

namespace vl::branding {

namespace {

// The maker's support redirect page; only its path and query keys are fixed.
constexpr char kRedirectPage[] = "https://support.velmora.example/logiciel/redirect/";

} // namespace

// The number arrives as translated text, so the translation of this key must be a plain decimal
// number. Text that is not one, or does not fit a long, gives 0.
long AbstractBranding::getProductID() const
{
    bool ok = false;
    const long id
        = vl::core::AppActionController::getInstance()->translate(QStringLiteral("VL_PRODUCT_ID")).toLong(&ok, 10);
    return ok ? id : 0;
}

QString AbstractBranding::getStyleSheet() const
{
    // The Mac sheet comes second because the later of two equally specific style rules wins. A
    // sheet that cannot be opened adds nothing, and the other still applies.
    return loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Common.qss"))
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_CommonMac.qss"));
}

IBranding::ProductLine AbstractBranding::getProductLine() const { return PRODUCT_LINE_SYNC; }

QString AbstractBranding::getProductLineStr() const
{
    // Asks the virtual getProductLine(), so a brand that overrides only that one gets the matching
    // text too.
    return getProductLine() == PRODUCT_LINE_SYNC ? QStringLiteral("SYNC") : QStringLiteral("BACKUP");
}

QString AbstractBranding::getApplicationName() const { return QStringLiteral("VelmoraBackup.app"); }

QString AbstractBranding::getDataFolderName() const { return QStringLiteral("My Backup"); }

QUrl AbstractBranding::getRedirectWebPage(QString origin, const QString& language) const
{
    QUrl url(QString::fromLatin1(kRedirectPage));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("origine"), origin);
    query.addQueryItem(QStringLiteral("language"), language);
    // A product number that cannot be read goes out as product=0.
    query.addQueryItem(QStringLiteral("product"), QString::number(getProductID()));
    url.setQuery(query);
    return url;
}

QString AbstractBranding::getSysTrayIcon() const { return QStringLiteral(":/res/images/sync.png"); }

QString AbstractBranding::getSplashScreen() const { return QStringLiteral(":/res/images/Backup/00_splash_mac.png"); }

QString AbstractBranding::getPleaseWait() const { return QStringLiteral(":/res/images/Backup/wait.png"); }

bool AbstractBranding::isU3() const { return m_u3; }

void AbstractBranding::setIsU3(bool u3) { m_u3 = u3; }

bool AbstractBranding::isBackupManager() const { return false; }

bool AbstractBranding::isBackupDesktop() const { return false; }

// Empty until setBrandingName() has run. The reference points into this object, so copy the name
// if it must outlive the branding or a renaming.
const QString& AbstractBranding::getBrandingName() const { return m_brandingName; }

void AbstractBranding::setBrandingName(const QString& name) { m_brandingName = name; }

Qt::WindowFlags AbstractBranding::getWindowBorderPolicy() const
{
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint;
}

Qt::WindowFlags AbstractBranding::getPopupBorderPolicy() const { return Qt::Window | Qt::FramelessWindowHint; }

bool AbstractBranding::useBackupManager() { return false; }

bool AbstractBranding::isOnlineSupported()
{
    // Only the oldest supported Mac system lacked the online service.
    return true;
}

QString AbstractBranding::getBackupManagerIcon(bool installed) const
{
    return installed ? QStringLiteral(":res/images/Backup/vlBackupManagerInstalled.png")
                     : QStringLiteral(":res/images/Backup/vlBackupManagerNotInstalled.png");
}

void AbstractBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    // Exactly what the automatic mode tells the person: documents, music and videos.
    options->selectDocumentFiles(true);
    // The unwanted kinds are switched off explicitly, so that a choice already in the model does
    // not survive.
    options->selectSpreadSheetFiles(false);
    options->selectPresentationFiles(false);
    options->selectPhotosFiles(false);
    options->selectMusiqueFiles(true);
    options->selectVideoFiles(true);
    options->setLiveBackup(true);
    options->updateOptions();
}

// Writes the same six kinds as applyBrandingSpecificOptions(), so either one fully replaces the
// selection left by the other.
void AbstractBranding::applyOfficeSelection(vl::model::BackupOptionsModel& options)
{
    options.selectPhotosFiles(false);
    options.selectMusiqueFiles(false);
    options.selectVideoFiles(false);
    options.selectDocumentFiles(true);
    options.selectPresentationFiles(true);
    options.selectSpreadSheetFiles(true);
    options.setLiveBackup(true);
    options.updateOptions();
}

bool AbstractBranding::skipBasicOptions() const { return false; }

bool AbstractBranding::autoInstallBackupManager() const { return false; }

bool AbstractBranding::autoMinimise() const { return false; }

bool AbstractBranding::autoMainScreen() const { return false; }

bool AbstractBranding::showVideo() const { return true; }

int AbstractBranding::getMainWindowDefaultTab() const { return 0; }

QMap<int, QString> AbstractBranding::supportedLanguage() const { return {}; }

QString AbstractBranding::getWebSite() const { return {}; }

int AbstractBranding::getMinimumSizePassword() const { return 4; }

QString AbstractBranding::loadCssFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // With no NUL, indexOf gives -1 and all bytes are kept; "a{}", a NUL and further bytes give
    // "a{}".
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

} // namespace vl::branding
