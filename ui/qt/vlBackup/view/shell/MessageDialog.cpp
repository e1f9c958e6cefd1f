#include "view/shell/MessageDialog.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "engine/BackupActionController.h"
#include "view/shell/PathText.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace vl::view {

namespace {

// The label as init() leaves it; every message is sized from it.
constexpr int kLabelWidth = 400;
constexpr int kLabelHeight = 50;
// Below this desktop height frames drop their header and footer.
constexpr int kShortDesktopHeight = 768;

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

// Outside text as rich text: escaped, its line breaks kept.
QString toRichLines(const QString& text)
{
    QString html = breakablePaths(text).toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return html;
}

QString anchor(const QString& address, const QString& caption)
{
    return QStringLiteral("<a href=\"%1\" style=\"color: rgb(233,71,8)\">%2</a>")
        .arg(address.toHtmlEscaped(), caption.toHtmlEscaped());
}

bool isPurchaseMessage(const QString& key)
{
    return key == QLatin1String("QT_BACKUP_BCKP_ONLINE_POPUP_ACCOUNT_EXPIRED")
        || key == QLatin1String("QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED");
}

bool isBackupLine()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    return branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP;
}

} // namespace

MessageDialog::MessageDialog(QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
{
    setOKCancelButton(OK_CANCEL_BUTTON);
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    if (const auto branding = vl::branding::BrandingSingleton::getBranding())
        setWindowFlags(branding->getPopupBorderPolicy());
    init();
    if (isBackupLine())
        setCloseButtonVisible(false);
}

MessageDialog::~MessageDialog() { m_info.reset(); }

void MessageDialog::init()
{
    m_info = QSharedPointer<QLabel>(new QLabel(nullptr, Qt::WindowFlags()));
    m_info->setObjectName(QStringLiteral("info"));
    // Engine texts are plain text; only the links this dialog builds make it rich.
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_info->setWordWrap(true);
    m_info->setOpenExternalLinks(false);
    connect(m_info.data(), &QLabel::linkActivated, this, &MessageDialog::openLink);
    m_info->setGeometry(0, 0, kLabelWidth, kLabelHeight);
    placeMessage();
}

void MessageDialog::placeMessage()
{
    setWidget(m_info, false);
    // A short desktop costs frames their header; a message keeps it: its type
    // picture and title, and on frameless frames the only way to close it.
    if (getDesktopHeight() < kShortDesktopHeight)
        setHeaderVisible(true, true);
}

void MessageDialog::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

void MessageDialog::resizeMessage(const QString& text)
{
    // Sized from the label's first height, not its current one, so that a
    // reused dialog keeps the size of its message.
    const int lineFeeds = static_cast<int>(text.count(QLatin1Char('\n')));
    // A path wraps over lines of its own: as many as the text takes at this width.
    m_info->ensurePolished();
    const int height = qMax(2 * kLabelHeight + lineFeeds * (kLabelHeight / 2), m_info->heightForWidth(kLabelWidth));
    const QRect geometry = m_info->geometry();
    m_info->setGeometry(geometry.x(), geometry.y(), kLabelWidth, height);
    placeMessage();
}

void MessageDialog::setInfo(QString key)
{
    const QString text = translate(key);

    const QString linkText = translate(QStringLiteral("VELMORA_CONTACT_LINK"));
    QString html;
    bool rich = false;
    if (!linkText.isEmpty() && text.contains(linkText)) {
        const auto app = vl::core::AppActionController::getInstance();
        QString page;
        if (const auto branding = vl::branding::BrandingSingleton::getBranding())
            page = branding->getRedirectWebPage(QStringLiteral("support"), app->getLanguage()).toString();
        QStringList pieces = text.split(linkText);
        for (QString& piece : pieces)
            piece = toRichLines(piece);
        html = pieces.join(QLatin1String("<br/>") + anchor(page, linkText)) + QLatin1String("<br/>");
        rich = true;
    }
    if (isPurchaseMessage(key)) {
        if (!rich)
            html = toRichLines(text);
        const QString purchase = vl::core::BackupActionController::getInstance()->onlineGetPurchaseLink();
        html += QLatin1String("<br/>") + anchor(purchase, translate(QStringLiteral("QT_BCKP_ONLINE_BUY_MORE_SPACE")));
        rich = true;
    }
    if (rich) {
        m_info->setTextFormat(Qt::RichText);
        m_info->setText(html);
        m_info->setToolTip(QString());
    } else {
        setPathText(*m_info, text);
    }
    resizeMessage(text);
}

void MessageDialog::setInfo(QStringList keys)
{
    QString text;
    for (const QString& key : keys)
        text += translate(key);
    setInfoText(text);
}

void MessageDialog::setInfoText(const QString& text)
{
    // Engine texts name files and folders, however long.
    setPathText(*m_info, text);
    resizeMessage(text);
}

void MessageDialog::setMessageWithURL(QString text)
{
    m_info->setText(text);
    m_info->setTextFormat(Qt::RichText);
}

void MessageDialog::slot_localize()
{
    setTitle(translate(QStringLiteral("PRODUCTNAME")));
    m_info->setText(translate(QStringLiteral("QT_SYNC_QUIT_APPLICATION")));
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
}

void MessageDialog::slot_quitApplication() { close(); }

void MessageDialog::closeEvent(QCloseEvent* event) { event->accept(); }

} // namespace vl::view
