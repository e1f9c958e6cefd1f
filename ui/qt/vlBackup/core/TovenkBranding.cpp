/*
 * Answers the branding questions for an edition with fixed pictures, more automatic switches and a
 * reduced language list. The values are constants, apart from the style sheet built on the
 * parent's and the language names taken from LanguageUtils. VadidoVurerBranding inherits all of it
 * except the option preset.
 */
#include "core/TovenkBranding.h"

#include "model/BackupOptionsModel.h"

#include "core/LanguageUtils.h"

namespace vl::branding {

TovenkBranding::TovenkBranding(const QString& bundlePath)
    : VelmoraBackupBranding(bundlePath)
{ }

QString TovenkBranding::getStyleSheet() const
{
    // Appended after the parent's sheets, so that at equal specificity these rules take effect.
    return VelmoraBackupBranding::getStyleSheet()
        + loadCssFile(QStringLiteral(":res/StyleSheet/StyleSheet_Backup_Tovenk.qss"));
}

QString TovenkBranding::getSplashScreen() const { return QStringLiteral(":res/images/Tovenk/backup-splash.png"); }

QString TovenkBranding::getPleaseWait() const { return QStringLiteral(":/res/images/Tovenk/wait2.png"); }

QString TovenkBranding::getWebSite() const { return QStringLiteral("www.tovenk.example"); }

// Static so that OmbrixBranding can use the same icons without a TovenkBranding object.
QString TovenkBranding::backupManagerIcon(bool installed)
{
    return installed ? QStringLiteral(":res/images/vlBackupManagerInstalled.png")
                     : QStringLiteral(":res/images/vlBackupManagerInstall.png");
}

QString TovenkBranding::getBackupManagerIcon(bool installed) const { return backupManagerIcon(installed); }

bool TovenkBranding::autoMinimise() const { return true; }

bool TovenkBranding::autoMainScreen() const { return true; }

bool TovenkBranding::showVideo() const { return false; }

bool TovenkBranding::skipBasicOptions() const { return true; }

bool TovenkBranding::autoInstallBackupManager() const { return true; }

int TovenkBranding::getMainWindowDefaultTab() const { return 2; }

QMap<int, QString> TovenkBranding::supportedLanguage() const
{
    // QMap sorts by key, so the order is that of ELanguageDef (0, 5, 6, 10), whatever the order of
    // the list below.
    QMap<int, QString> languages;
    for (const auto language : { vl::core::LANG_EN, vl::core::LANG_ES, vl::core::LANG_FR, vl::core::LANG_PT })
        languages.insert(language, vl::core::LanguageUtils::langueToString(language));
    return languages;
}

void TovenkBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    // Writes into the caller's model, which must not be null; updateOptions comes after both
    // settings.
    options->selectAllFiles(true);
    options->setLiveBackup(true);
    options->updateOptions();
}

} // namespace vl::branding
