/*
 * Hosts the account form and keeps its mode in step with a check box. A click on the box goes
 * straight to the form, while a logout reported by the online controller ticks the box and puts
 * the form in login mode. This page's own texts are set in slot_localize(), which then passes the
 * call on to the form.
 */
#include "view/online/OnlineCreationWidget.h"

#include "controller/OnlineBackupController.h"
#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "view/online/OnlineFormWidget.h"
#include "view/shell/ViewText.h"

#include "ui_OnlineCreationWidget.h"

#include <QDesktopServices>

namespace vl::view {

OnlineCreationWidget::OnlineCreationWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OnlineCreationWidget>())
{
    m_ui->setupUi(this);
    m_form = new OnlineFormWidget(this, false);
    m_ui->formFrame->layout()->addWidget(m_form);
    initConnect();
}

// Deleted here, the form goes while m_ui still exists; its deletion also takes it out of its Qt
// parent, so it is not freed twice.
OnlineCreationWidget::~OnlineCreationWidget() { delete m_form; }

void OnlineCreationWidget::initConnect()
{
    connect(m_ui->logginCheckBox, &QCheckBox::clicked, m_form, &OnlineFormWidget::slot_switchToLogginMode);
    connect(m_ui->learMoreLinkButton, &QPushButton::clicked, this, &OnlineCreationWidget::slot_openUrl);
    connect(m_form, &OnlineFormWidget::signal_onlineAccountLoginSucceed, this, &OnlineCreationWidget::slot_switchState);
    const auto controller = vl::controller::OnlineBackupController::getInstance();
    connect(controller.data(), &vl::controller::OnlineBackupController::signal_onlineLogout, this,
        &OnlineCreationWidget::slot_displayLoginForm);
}

void OnlineCreationWidget::slot_localize()
{
    m_ui->onlineCreateTitle->setText(translate("QT_BCKP_ONLINE_CREATE_WIDGET_TITILE"));
    m_ui->learMoreLinkButton->setText(translate("QT_BACKUP_BCKP_SETTINGS_PANEL_LEARN_MORE"));
    m_ui->advertiseLabel->setText(translate("QT_BCKP_ONLINE_CREATE_ADVERTISE"));
    m_ui->logginCheckBox->setText(translate("QT_OB_ALREADY_HAVE_ACCOUNT"));
    m_form->slot_localize();
}

void OnlineCreationWidget::slot_openUrl()
{
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (!branding)
        return;
    const QString language = vl::core::AppActionController::getInstance()->getLanguage();
    QDesktopServices::openUrl(QUrl(branding->getRedirectWebPage(QStringLiteral("whatisonline"), language).toString()));
}

void OnlineCreationWidget::slot_switchState() { emit signal_onlineAccountCreationSucceed(); }

void OnlineCreationWidget::slot_displayLoginForm()
{
    // setChecked() emits no clicked(), so the box's connection stays silent and the form has to be
    // switched by a call of its own, which empties the passwords but keeps the address.
    m_ui->logginCheckBox->setChecked(true);
    m_form->slot_switchToLogginMode(true);
}

} // namespace vl::view
