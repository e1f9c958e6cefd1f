/*
 * Fills the sync welcome header with translated text and opens its demonstration link in the
 * system's browser. The texts come from slot_localize, which the constructor does not call, so the
 * form's own texts stay until its first run. A click on the label arrives at openLink, which drops
 * addresses other than http and https.
 */
#include "view/sync/WelcomeTopSync.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "ui_WelcomeTopSync.h"

#include <QDesktopServices>
#include <QUrl>

namespace vl::view {

WelcomeTopSync::WelcomeTopSync(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::WelcomeTopSync)
{
    ui->setupUi(this);
    connect(ui->demo, &QLabel::linkActivated, this, &WelcomeTopSync::openLink);
}

WelcomeTopSync::~WelcomeTopSync() { delete ui; }

void WelcomeTopSync::slot_localize()
{
    const auto engine = vl::core::AppActionController::getInstance();
    ui->introVL->setText(engine->translate(QStringLiteral("QT_SYNC_UFD_WELCOME_MESSAGE")));
    ui->demo->setText(engine->translate(QStringLiteral("QT_SYNC_CLICK_TO_SEE_DEMO")));
    // Must follow the setText above: it reads the plain caption back from the label, and a second
    // run without a reset would escape the first anchor into visible text.
    linkDemoVl();
    emit signal_languageChanged();
}

void WelcomeTopSync::linkDemoVl()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    const QUrl address = branding->getRedirectWebPage(QStringLiteral("animation"), language);
    // The caption is engine text: escaped, so it cannot break out of the anchor.
    // Double-quoted attribute: Qt decodes "&amp;" in the address only there.
    ui->demo->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(address.toString().toHtmlEscaped(), ui->demo->text().toHtmlEscaped()));
}

void WelcomeTopSync::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace vl::view
