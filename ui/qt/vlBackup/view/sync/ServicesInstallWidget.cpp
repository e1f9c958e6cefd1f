#include "view/sync/ServicesInstallWidget.h"

#include "ui_ServicesInstallWidget.h"
#include "view/shell/ViewText.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"

#include <QUrl>

namespace vl::view {

namespace {

// A box counts while it is ticked and still offered.
bool wanted(const QCheckBox& box) { return box.isChecked() && box.isEnabled(); }

void withdraw(QCheckBox& box, QWidget& panel)
{
    box.setChecked(true);
    box.setEnabled(false);
    panel.hide();
}

} // namespace

ServicesInstallWidget::ServicesInstallWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ServicesInstallWidget>())
{
    m_ui->setupUi(this);
    for (QCheckBox* box :
        { m_ui->installSkypeCheckbox, m_ui->installCorelCheckbox, m_ui->createOnlineAccountCheckbox }) {
        box->setChecked(true);
        connect(box, &QCheckBox::clicked, this, &ServicesInstallWidget::slot_installServices);
    }
    for (QLabel* link : { m_ui->learnMoreSkypeLabel, m_ui->learnMoreCorelLabel, m_ui->learnMoreOnlineBackupLabel }) {
        link->setOpenExternalLinks(true);
        // The one learn-more caption is longer than the space beside some captions.
        link->setWordWrap(true);
    }
}

ServicesInstallWidget::~ServicesInstallWidget() = default;

// The choices are read from the boxes each time, so they are right whenever
// they are asked for, before the first click and after a withdrawal.
bool ServicesInstallWidget::needSkypeInstall() const { return wanted(*m_ui->installSkypeCheckbox); }

bool ServicesInstallWidget::needCorelInstall() const { return wanted(*m_ui->installCorelCheckbox); }

bool ServicesInstallWidget::needOnlineAccountCreation() const { return m_ui->createOnlineAccountCheckbox->isChecked(); }

void ServicesInstallWidget::installSkype(bool needed)
{
    if (!needed)
        withdraw(*m_ui->installSkypeCheckbox, *m_ui->skypeFrame);
}

void ServicesInstallWidget::installCorel(bool needed)
{
    if (!needed)
        withdraw(*m_ui->installCorelCheckbox, *m_ui->corelFrame);
}

void ServicesInstallWidget::slot_installServices() { emit signal_installServicesNeeded(); }

void ServicesInstallWidget::slot_localize()
{
    m_ui->skypeText->setText(translate("QT_SERVICE_SKYPE_MSG"));
    m_ui->corelText->setText(translate("QT_SERVICE_COREL_MSG"));
    m_ui->onlinebackupText->setText(translate("QT_SERVICE_ONLINE_MSG"));
    m_ui->installCorelCheckbox->setText(translate("QT_SERVICE_COREL_INSTALL"));
    m_ui->installSkypeCheckbox->setText(translate("SKYPE_USE_PORTABLE"));
    m_ui->createOnlineAccountCheckbox->setText(translate("QT_SERVICE_CREATEONLINE"));

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    const auto app = vl::core::AppActionController::getInstance();
    // One caption serves the three links: each stands beside its own offer.
    const QString caption = translate("QT_BACKUP_BCKP_SETTINGS_PANEL_LEARN_MORE").toHtmlEscaped();
    const struct {
        QLabel* label;
        const char* page;
    } links[] = {
        { m_ui->learnMoreSkypeLabel, "whatisskype" },
        { m_ui->learnMoreCorelLabel, "whatiscorel" },
        { m_ui->learnMoreOnlineBackupLabel, "whatisonline" },
    };
    for (const auto& link : links) {
        const QString address = branding
            ? branding->getRedirectWebPage(QString::fromLatin1(link.page), app->getLanguage()).toString()
            : QString();
        // Double-quoted, escaped attribute: Qt decodes "&amp;" in the address only there.
        link.label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), caption));
    }
}

} // namespace vl::view
