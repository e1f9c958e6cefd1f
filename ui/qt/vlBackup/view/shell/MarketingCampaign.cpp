#include "view/shell/MarketingCampaign.h"

#include "ui_MarketingCampaign.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "view/shell/MarketingWebModule.h"
#include "webview/WebAddress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDomDocument>
#include <QLayout>

namespace vl::view {

MarketingCampaign::MarketingCampaign(QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_ui(new Ui::MarketingCampaign)
{
    setOKCancelButton(OK_BUTTON);
    const QSharedPointer<QWidget> content(new QWidget);
    m_ui->setupUi(content.data());
    setWidget(content, false);
    // The form holds the web view's place; the view itself comes with the
    // first page shown.
    connect(this, &VlWindow::signal_clickOkButton, this, &MarketingCampaign::slot_okMarketing);
    slot_localize();
}

MarketingCampaign::~MarketingCampaign() { delete m_ui; }

void MarketingCampaign::load(const QString& answer)
{
    QDomDocument document;
    if (!document.setContent(answer))
        return;
    const QDomElement event = document.documentElement();
    if (event.tagName() != QLatin1String("event")
        || event.attribute(QStringLiteral("type")) != QLatin1String("marketing_campaign_check"))
        return;
    const struct {
        const char* name;
        QString* field;
    } fields[] = { { "id", &m_campaignId }, { "title", &m_title }, { "language", &m_language }, { "url", &m_url } };
    for (const auto& field : fields) {
        const QDomElement element = event.firstChildElement(QLatin1String(field.name));
        if (!element.isNull())
            *field.field = element.text();
    }
}

bool MarketingCampaign::hasCampaign() const
{
    return !m_campaignId.isEmpty() && isWebAddress(QUrl(m_url));
}

bool MarketingCampaign::loadWebMarketing()
{
    if (!hasCampaign() || !makeWebView())
        return false;
    m_ui->webMarketing->setProperty("url", QUrl(m_url));
    setTitle(vl::core::AppActionController::getInstance()->translate(QStringLiteral("PRODUCTNAME")));
    return true;
}

bool MarketingCampaign::makeWebView()
{
    if (m_hasWebView)
        return true;
    QWidget* place = m_ui->webMarketing;
    QWidget* view = MarketingWebModule::createView(place->parentWidget());
    if (!view)
        return false;
    view->setObjectName(place->objectName());
    view->setSizePolicy(place->sizePolicy());
    view->setMinimumSize(place->minimumSize());
    view->setMaximumSize(place->maximumSize());
    view->setContextMenuPolicy(place->contextMenuPolicy());
    delete place->parentWidget()->layout()->replaceWidget(place, view);
    delete place;
    m_ui->webMarketing = view;
    // The view's class lives in the module: its signal is connected by name.
    connect(view, SIGNAL(linkClicked(QUrl)), this, SLOT(slot_linkClicked(QUrl)));
    m_hasWebView = true;
    return true;
}

void MarketingCampaign::setVisible(bool visible)
{
    // An empty or unsafe campaign would show a blank or foreign page.
    if (visible && !hasCampaign())
        return;
    VlWindow::setVisible(visible);
    // While it is up, windows opened after it (the main window, a run's
    // panel) must not hide it: they take no clicks until it is closed.
    if (visible)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool MarketingCampaign::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::ZOrderChange) && watched->isWidgetType()) {
        const auto* shown = static_cast<QWidget*>(watched);
        const Qt::WindowType kind = shown->windowType();
        // A window shown or raised goes where the window system puts it,
        // usually on top, and without a window manager nothing keeps a
        // modal window above the windows it blocks. Its own menus and tips,
        // and a modal window opened after it, are left where they are.
        if (shown->isWindow() && shown != this && (kind == Qt::Window || kind == Qt::Dialog)
            && shown->windowModality() == Qt::NonModal && !isAncestorOf(shown)
            && QApplication::activeModalWidget() == this)
            // Once the other window is in its place.
            QMetaObject::invokeMethod(this, &MarketingCampaign::keepOnTop, Qt::QueuedConnection);
    }
    return VlWindow::eventFilter(watched, event);
}

void MarketingCampaign::keepOnTop()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

int MarketingCampaign::exec()
{
    if (!hasCampaign())
        return Rejected;
    return VlWindow::exec();
}

void MarketingCampaign::slot_localize()
{
    m_ui->notShowAgain->setText(
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_DO_NOT_SHOW_AGAIN")));
    translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    emit signal_languageChanged();
}

void MarketingCampaign::slot_linkClicked(const QUrl& url)
{
    if (isWebAddress(url))
        QDesktopServices::openUrl(url);
}

void MarketingCampaign::slot_okMarketing()
{
    if (!m_ui->notShowAgain->isChecked() || m_campaignId.isEmpty())
        return;
    const auto actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);
    const auto loginProfile = vl::model::ModelLazyFactory::getLoginProfileModel();
    const auto profile = loginProfile->getProfile();
    if (!profile || !actionController)
        return;
    profile->addCampaignMarketingExclusion(m_campaignId);
    actionController->saveOptions(loginProfile->getProfile(), true);
}

// Any close request hides the popup like OK, without honouring the box.
void MarketingCampaign::closeEvent(QCloseEvent* event)
{
    event->accept();
    accept();
}

} // namespace vl::view
