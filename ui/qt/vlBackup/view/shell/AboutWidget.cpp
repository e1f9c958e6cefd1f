#include "view/shell/AboutWidget.h"

#include "ui_AboutWidget.h"

#include "core/BrandingSingleton.h"
#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"

namespace vl::view {

using vl::core::InstallPathSingleton;

namespace {

// The maker's web site as the text of its link.
const char kMakerHost[] = "www.velmora.example";

// Builds the rich-text link for one label. An empty id leaves the id attribute out altogether, as
// for the Growl link.
QString anchor(const QString& id, const QUrl& page, const QString& text)
{
    // Double-quoted, escaped attributes: Qt decodes "&amp;" only inside double quotes.
    const QString idAttribute = id.isEmpty() ? QString() : QStringLiteral("id=\"%1\" ").arg(id.toHtmlEscaped());
    // The three values go into one arg call on purpose. Chained calls would search text already
    // inserted, so a page address containing an escape such as %20 could be taken for a
    // placeholder.
    return QStringLiteral("<a %1href=\"%2\" style=\"color:#E94708\">%3</a>")
        .arg(idAttribute, page.toString().toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

AboutWidget::AboutWidget(const QString& version, bool showUpdate, QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(new Ui::AboutWidget)
    , m_version(version)
{
    // The base is constructed with NO_BUTTON; the OK button is asked for here.
    setOKCancelButton(OK_BUTTON);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    // The form is set up on a separate content widget, which is then handed to the window frame,
    // so the form's widgets are children of the content and not of this window directly.
    const QSharedPointer<QWidget> content(new QWidget);
    m_ui->setupUi(content.data());
    setWidget(content);

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding) {
        // Changing window flags hides a widget that is already visible, so this belongs in the
        // constructor, before the owner shows the box.
        setWindowFlags(branding->getPopupBorderPolicy());
        if (branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP) {
            setCloseButtonVisible(false);
            setLeftRightBorderVisible(false, true);
            setHeaderVisible(false, false);
            setFooterVisible(false, false);
        }
    }
    setLinks();
    // Engine texts are shown as they are, never as markup.
    m_ui->version->setTextFormat(Qt::PlainText);
    m_ui->copyRight->setTextFormat(Qt::PlainText);
    m_ui->version->setText(m_version);
    slot_localize();
    if (!showUpdate)
        m_ui->updateButton->hide();
    connect(m_ui->updateButton, &QPushButton::clicked, this, &AboutWidget::slot_update);
}

// The form object holds only pointers to the widgets it created. Those belong to the content
// widget's tree, so deleting the form object does not delete them.
AboutWidget::~AboutWidget() { delete m_ui; }

void AboutWidget::setLinks()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    const auto engine = vl::core::AppActionController::getInstance();
    const QString language = engine->getLanguage();
    const QUrl makerPage = branding->getRedirectWebPage(QStringLiteral("velmora_url"), language);
    const QUrl oemPage = branding->getRedirectWebPage(QStringLiteral("oem_url"), language);
    const QUrl growlPage = branding->getRedirectWebPage(QStringLiteral("growl"), language);

    m_ui->growlLink->setText(anchor(QString(), growlPage, engine->translate(QStringLiteral("QT_GROWL_LINK"))));
    m_ui->growlLink->setVisible(true);
    m_ui->linkVelmora->setText(
        anchor(QStringLiteral("linkVelmora"), makerPage, QString::fromLatin1(kMakerHost)));
    // The brand's link depends on its web site text: with none, the label is hidden, while the
    // Growl and maker links set above stay.
    const QString webSite = branding->getWebSite();
    if (webSite.isEmpty()) {
        m_ui->linkOEM->hide();
        return;
    }
    m_ui->linkOEM->setText(anchor(QStringLiteral("linkOEM"), oemPage, webSite));
    m_ui->linkOEM->setVisible(true);
}

void AboutWidget::slot_localize()
{
    const auto engine = vl::core::AppActionController::getInstance();
    m_ui->copyRight->setText(engine->translate(QStringLiteral("QT_SYNC_MENU_ABOUT_MESSAGE_2")));
    m_ui->updateButton->setText(engine->translate(QStringLiteral("BCKP_UPDATE_UPDATE")));
}

void AboutWidget::slot_update()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    const QString productId = branding ? QString::number(branding->getProductID()) : QString();
    vl::core::AppActionController::getInstance()->checkForUpdate(productId, m_version, InstallPathSingleton::getVid(),
        InstallPathSingleton::getPid(), InstallPathSingleton::getSerial(), 0, 0, QString(),
        InstallPathSingleton::getTemporaryUpdatePath(), QStringLiteral("MANUALUPDATE"));
}

} // namespace vl::view
