#include "view/sync/WelcomeWidget.h"

#include "core/BrandingSingleton.h"
#include "ui_WelcomeWidget.h"
#include "view/sync/EulaWidget.h"
#include "view/sync/SelectLanguage.h"

#include <QShowEvent>

namespace vl::view {

WelcomeWidget::WelcomeWidget(QWidget* header, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::WelcomeWidget)
{
    ui->setupUi(this);
    selectLanguage = new SelectLanguage(this);
    eulaWidget = new EulaWidget(QStringLiteral("QT_SYNC_LICENCE_AGREEMENT_1"), true, this);
    licenceHeight = ui->bottomWelcome->minimumHeight();
    ui->topWelcome->layout()->addWidget(header);
    ui->bottomWelcome->layout()->addWidget(selectLanguage);
    ui->bottomWelcome->layout()->addWidget(eulaWidget);
    connect(selectLanguage, qOverload<int>(&SelectLanguage::signal_languageChanged), this,
        &WelcomeWidget::signal_languageChanged);
    connect(eulaWidget, &EulaWidget::signal_checkEula, this, &WelcomeWidget::signal_checkEula);

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC) {
        ui->horizontalSpacer->changeSize(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        ui->horizontalSpacer_2->changeSize(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        // The sync wizard's page area is narrower than the backup wizard's
        // header: the sync header takes the width it is given, so its text
        // wraps inside the page and the demo link stays centred.
        ui->topWelcome->setMinimumWidth(0);
    }
}

WelcomeWidget::~WelcomeWidget()
{
    delete ui;
    delete eulaWidget;
    delete selectLanguage;
}

void WelcomeWidget::fitToHeight()
{
    // What the language choice and the licence need, whatever the form's minimum.
    ui->bottomWelcome->setMinimumHeight(qMax(ui->bottomWelcome->layout()->minimumSize().height(), licenceHeight));
}

void WelcomeWidget::slot_localize()
{
    selectLanguage->slot_localize();
    eulaWidget->slot_localize();
    // Texts of another language may need other heights.
    fitToHeight();
}

void WelcomeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The box starts unchecked on every visit; the window that enabled Next
    // on it must hear of the reset. A window coming back from being
    // minimised is no new visit.
    if (!event->spontaneous() && eulaWidget->clearEulaCheck())
        emit signal_checkEula(false);
}

} // namespace vl::view
