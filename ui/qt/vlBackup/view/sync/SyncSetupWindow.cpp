#include "view/sync/SyncSetupWindow.h"

#include "ui_SyncSetupWindow.h"

#include "controller/SyncSetupController.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncMailOptionsModel.h"
#include "view/backup/SyncLogWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SysTray.h"
#include "view/shell/WindowMover.h"
#include "view/sync/EmailOptionsWidget.h"
#include "view/sync/ExchangeSettingsWidget.h"
#include "view/sync/FileOptionsWidget.h"
#include "view/sync/LostAndFoundWidget.h"
#include "view/sync/ServicesInstallWidget.h"
#include "view/sync/SyncOptionsWidget.h"
#include "view/sync/InstallWidgetv2.h"
#include "view/sync/ProfileWidget.h"
#include "view/sync/WelcomeTopSync.h"
#include "view/sync/WelcomeWidget.h"

#include <QButtonGroup>
#include <QPointer>
#include <QRadioButton>

namespace vl::view {

namespace {

// What the estimator counts for the data outside the selection rules.
constexpr quint64 kOthersEstimate = 30 * 1024 * 1024;

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

QSharedPointer<QButtonGroup> makeGroup(QWidget* parent, const QString& name)
{
    auto group = QSharedPointer<QButtonGroup>::create(parent);
    group->setExclusive(true);
    group->setObjectName(name);
    return group;
}

} // namespace

SyncSetupWindow::SyncSetupWindow(bool installed, bool engineStarted, QWidget*)
    : AbstractSetupDialog(false, nullptr)
    , ui(std::make_unique<Ui::SyncSetupWindow>())
{
    ui->setupUi(this);
    m_windowMover = QSharedPointer<WindowMover>::create(this, ui->containerHeaderSetup);
    // The base's overlay is released here; this one goes with the window.
    m_pleaseWait = std::make_unique<PleaseWaitDialog>(nullptr);
    setupController = QSharedPointer<vl::controller::SyncSetupController>::create(installed, engineStarted);
    buttonGroupImage = makeGroup(ui->frameCenter, QStringLiteral("buttonGroupImage"));
    buttonGroupIndex = makeGroup(ui->frameCenter, QStringLiteral("buttonGroupIndex"));
    createStepIndicator(setupController->getStepList());

    const auto sizeEstimator = vl::model::ModelLazyFactory::getSizeEstimatorModel();
    QStackedWidget* stack = ui->layoutWidget_;
    welcomeTopSync = QSharedPointer<WelcomeTopSync>::create(nullptr);
    welcomeWidget = QSharedPointer<WelcomeWidget>::create(welcomeTopSync.data(), stack);
    profileWidget = QSharedPointer<ProfileWidget>::create(setupController->getProfileModel(), stack);
    installWidget = QSharedPointer<InstallWidgetv2>::create(stack);
    syncOptionsWidget = QSharedPointer<SyncOptionsWidget>::create(setupController->getMailOptionModel(),
        setupController->getFileOptionModel(), setupController->getOtherOptionsModel(), sizeEstimator, stack);
    syncOptionsWidget->connectMailer();
    syncLogWidget = QSharedPointer<SyncLogWidget>::create(vl::model::ModelLazyFactory::getSyncStartModel(), stack);
    servicesInstallWidget = QSharedPointer<ServicesInstallWidget>::create(stack);
    messageDialog = QSharedPointer<MessageDialog>::create(this);
    lostAndFoundWidget = QSharedPointer<LostAndFoundWidget>::create(this);
    emailOptionsWidget = QSharedPointer<EmailOptionsWidget>::create(
        setupController->getMailOptionModel(), sizeEstimator, this);
    emailOptionsWidget->connectMailer();
    fileOptionsWidget
        = QSharedPointer<FileOptionsWidget>::create(setupController->getFileOptionModel(), sizeEstimator, this);
    exchangeSettingsWidget = QSharedPointer<ExchangeSettingsWidget>::create(setupController->getMailOptionModel(), this);

    stack->addWidget(welcomeWidget.data());
    stack->addWidget(installWidget.data());
    stack->addWidget(profileWidget.data());
    stack->addWidget(syncOptionsWidget.data());
    stack->addWidget(servicesInstallWidget.data());
    stack->addWidget(syncLogWidget.data());

    connectLanguage();
    // Every text is in place before anyone can see the window.
    slot_localize();
    connectNavigation();
    connectOptionDialogs();
    connectPages();
    connectRunPage();

    setupController->start();
    sizeEstimator->setOthersEstimation(kOthersEstimate, kOthersEstimate);
}

SyncSetupWindow::~SyncSetupWindow()
{
    // The form first; the shared members then go in reverse order of declaration.
    ui.reset();
}

QWidget* SyncSetupWindow::pageOf(setupState_t state) const
{
    switch (state) {
    case SETUP_WELCOME: return welcomeWidget.data();
    case SETUP_INSTALL: return installWidget.data();
    case SETUP_PROFILE: return profileWidget.data();
    case SETUP_ONLINE_OR_SERVICES: return servicesInstallWidget.data();
    case SETUP_OPTIONS: return syncOptionsWidget.data();
    case SETUP_RUN: return syncLogWidget.data();
    }
    return nullptr;
}

void SyncSetupWindow::connectLanguage()
{
    connect(this, &SyncSetupWindow::signal_languageChanged, syncOptionsWidget.data(),
        &SyncOptionsWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, syncLogWidget.data(), &SyncLogWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, lostAndFoundWidget.data(),
        &LostAndFoundWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, welcomeWidget.data(), &WelcomeWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, installWidget.data(), &InstallWidgetv2::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, profileWidget.data(), &ProfileWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, emailOptionsWidget.data(),
        &EmailOptionsWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, fileOptionsWidget.data(),
        &FileOptionsWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, m_pleaseWait.get(), &PleaseWaitDialog::slot_localize);
    // The quit question's re-translation is not public; reach it by name.
    connect(this, SIGNAL(signal_languageChanged()), messageDialog.data(), SLOT(slot_localize()));
    connect(this, &SyncSetupWindow::signal_languageChanged, exchangeSettingsWidget.data(),
        &ExchangeSettingsWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, servicesInstallWidget.data(),
        &ServicesInstallWidget::slot_localize);
    connect(this, &SyncSetupWindow::signal_languageChanged, welcomeTopSync.data(), &WelcomeTopSync::slot_localize);
}

void SyncSetupWindow::connectNavigation()
{
    using vl::controller::SyncSetupController;
    auto* controller = setupController.data();
    connect(ui->backButton, &QPushButton::clicked, controller, &SyncSetupController::slot_backSteps);
    connect(ui->nextButton, &QPushButton::clicked, controller, &SyncSetupController::slot_nextSteps);
    connect(controller, &SyncSetupController::signal_changeVisualStep, this, &SyncSetupWindow::slot_changeStep);
    connect(controller, &SyncSetupController::signal_changeWidget, this, &SyncSetupWindow::slot_changeWidget);
    connect(controller, &SyncSetupController::signal_enableNext, this, &SyncSetupWindow::slot_enableNext);
    connect(controller, &SyncSetupController::signal_enableBack, this, &SyncSetupWindow::slot_enableBack);
    connect(controller, &SyncSetupController::signal_showNext, this, &SyncSetupWindow::slot_showNext);
    connect(controller, &SyncSetupController::signal_showBack, this, &SyncSetupWindow::slot_showBack);
    connect(controller, &SyncSetupController::signal_changeNextName, this, &SyncSetupWindow::slot_changeNextName);
    connect(controller, &SyncSetupController::signal_showPleaseWait, this,
        qOverload<>(&AbstractSetupDialog::slot_showPleaseWait));
    connect(controller, &SyncSetupController::signal_hidePleaseWait, this, &SyncSetupWindow::slot_hidePleaseWait);
    connect(controller, &SyncSetupController::signal_initServicesInstallation, this,
        &SyncSetupWindow::slot_initServicesToInstall);

    const auto mail = setupController->getMailOptionModel();
    using vl::model::SyncMailOptionsModel;
    connect(mail.data(), &SyncMailOptionsModel::signal_exchangeThroughOutlook, this,
        &SyncSetupWindow::slot_displayExchangeThroughOutlookPopup);
    connect(emailOptionsWidget.data(), &EmailOptionsWidget::signal_exchangeAdvanced, this,
        &SyncSetupWindow::slot_loadExchangeOptions);
    connect(mail.data(), &SyncMailOptionsModel::signal_exchangeAdvanced, this,
        &SyncSetupWindow::slot_loadExchangeOptions);
    connect(servicesInstallWidget.data(), &ServicesInstallWidget::signal_installServicesNeeded, this,
        &SyncSetupWindow::slot_installService);
}

// The owner form and the options page's dialogs.
void SyncSetupWindow::connectOptionDialogs()
{
    using vl::controller::SyncSetupController;
    connect(this, &SyncSetupWindow::signal_LostAndFoundToLoad, lostAndFoundWidget.data(),
        &LostAndFoundWidget::on_loadButton_clicked);
    connect(setupController.data(), &SyncSetupController::signal_lostAndFoundLoaded, lostAndFoundWidget.data(),
        &LostAndFoundWidget::slot_lostAndFoundLoaded);
    connect(setupController.data(), &SyncSetupController::signal_lostAndFoundSaved, lostAndFoundWidget.data(),
        &LostAndFoundWidget::slot_lostAndFoundSaved);
    connect(syncOptionsWidget.data(), &SyncOptionsWidget::signal_openEmailOptions, this,
        &SyncSetupWindow::slot_loadEmailOptions);
    connect(syncOptionsWidget.data(), &SyncOptionsWidget::signal_openFileOptions, this,
        &SyncSetupWindow::slot_loadFileOptions);
}

void SyncSetupWindow::connectSubWidget()
{
    // Made on every visit of the options page, but only once each.
    constexpr auto once = Qt::UniqueConnection;
    SyncOptionsWidget* page = syncOptionsWidget.data();
    connect(emailOptionsWidget.data(), &EmailOptionsWidget::signal_actionStarted, page,
        &SyncOptionsWidget::slot_showPleaseWait, once);
    connect(emailOptionsWidget.data(), &EmailOptionsWidget::signal_actionEnded, page,
        &SyncOptionsWidget::slot_hidePleaseWait, once);
    connect(fileOptionsWidget.data(), &FileOptionsWidget::signal_actionStarted, page,
        &SyncOptionsWidget::slot_showPleaseWait, once);
    connect(fileOptionsWidget.data(), &FileOptionsWidget::signal_actionEnded, page,
        &SyncOptionsWidget::slot_hidePleaseWait, once);
}

void SyncSetupWindow::connectPages()
{
    using vl::controller::SyncSetupController;
    auto* controller = setupController.data();
    connect(welcomeWidget.data(), &WelcomeWidget::signal_checkEula, controller,
        &SyncSetupController::slot_checkEulaWelcome);
    connect(welcomeWidget.data(), &WelcomeWidget::signal_languageChanged, this, &SyncSetupWindow::slot_setNewlanguage);
    connect(installWidget.data(), &InstallWidgetv2::signal_dirSelected, controller,
        &SyncSetupController::slot_dirSelected);
    connect(controller, &SyncSetupController::signal_installDriveSelected, installWidget.data(),
        &InstallWidgetv2::slot_installDriveSelected);
    connect(installWidget.data(), &InstallWidgetv2::signal_dirCommited, controller,
        &SyncSetupController::slot_dirCommited);
    // The drive picked is gone with every other: nothing is left to install on.
    connect(installWidget.data(), &InstallWidgetv2::signal_dirCleared, this, [this] { slot_enableNext(false); });
    connect(profileWidget.data(), &ProfileWidget::signal_profileValidated, controller,
        &SyncSetupController::slot_validateProfile);
    connect(profileWidget.data(), &ProfileWidget::signal_replaceProfile, controller,
        &SyncSetupController::slot_replaceProfile);
    connect(controller, &SyncSetupController::signal_profileCreationError, profileWidget.data(),
        &ProfileWidget::slot_profileCreationError);
    // A replaced profile whose deletion failed: the person hears why.
    connect(controller, &SyncSetupController::signal_profileDeletionError, profileWidget.data(),
        &ProfileWidget::slot_profileDeletionFailed);
    connect(profileWidget.data(), &ProfileWidget::signal_openLostAndFound, this,
        &SyncSetupWindow::slot_openLostAndFound);
}

// The run page ends the wizard, stops the run and sends it to the tray.
void SyncSetupWindow::connectRunPage()
{
    using vl::controller::SyncSetupController;
    connect(syncLogWidget.data(), &SyncLogWidget::signal_syncLogclose, this, &SyncSetupWindow::slot_setupDone);
    connect(syncLogWidget.data(), &SyncLogWidget::signal_stopAction, setupController.data(),
        &SyncSetupController::slot_stopAction);
    connect(syncLogWidget.data(), &SyncLogWidget::signal_systemTray, this, &SyncSetupWindow::slot_hideSystemTray);
}

// ---- Step indicator and pages ---------------------------------------------------

void SyncSetupWindow::createStepIndicator(QStringList steps)
{
    const QRect place = ui->containerSideBar->geometry();
    for (int i = 0; i < steps.size(); ++i) {
        auto* image = new QRadioButton(ui->frameCenter);
        image->setObjectName(QStringLiteral("image_step_") + steps.at(i));
        image->setEnabled(false);
        image->setGeometry(place);
        buttonGroupImage->addButton(image);
        auto* index = new QRadioButton(ui->frameCenter);
        index->setObjectName(QStringLiteral("index_step%1").arg(i + 1));
        index->setEnabled(false);
        index->setGeometry(place);
        index->setVisible(true);
        buttonGroupIndex->addButton(index);
    }
    ui->frameCenter->setVisible(true);
}

void SyncSetupWindow::slot_changeStep(setupStep_t step)
{
    const QList<QAbstractButton*> images = buttonGroupImage->buttons();
    const QList<QAbstractButton*> indexes = buttonGroupIndex->buttons();
    // Only a faulty controller names a step the indicator does not have.
    if (step < 1 || step > images.size() || step > indexes.size())
        return;
    images.at(step - 1)->setChecked(true);
    indexes.at(step - 1)->setChecked(true);
}

void SyncSetupWindow::slot_changeWidget(setupState_t state)
{
    if (QWidget* page = pageOf(state))
        ui->layoutWidget_->setCurrentWidget(page);
    if (state == SETUP_OPTIONS)
        connectSubWidget();
}

void SyncSetupWindow::slot_enableNext(bool enabled) { ui->nextButton->setEnabled(enabled); }

void SyncSetupWindow::slot_enableBack(bool enabled) { ui->backButton->setEnabled(enabled); }

void SyncSetupWindow::slot_showNext(bool shown) { ui->nextButton->setVisible(shown); }

void SyncSetupWindow::slot_showBack(bool shown) { ui->backButton->setVisible(shown); }

void SyncSetupWindow::slot_changeNextName(const QString& key) { ui->nextButton->setText(translate(key)); }

void SyncSetupWindow::slot_localize()
{
    ui->nextButton->setText(translate(QStringLiteral("QT_SYNC_BUTTON_NEXT")));
    ui->backButton->setText(translate(QStringLiteral("QT_SYNC_BUTTON_BACK")));
    emit signal_languageChanged();
}

// ---- End of the wizard ------------------------------------------------------------

void SyncSetupWindow::slot_setupDone(bool startMainUI)
{
    if (!startMainUI) {
        setupController->slot_closeApplication();
        return;
    }
    // The owner may release the window on this: nothing may follow it.
    emit signal_setupDone();
}

void SyncSetupWindow::slot_quitApplication()
{
    messageDialog->centerInParentWindow();
    const QPointer<SyncSetupWindow> self(this);
    const int answer = messageDialog->exec();
    if (self && answer == 1)
        setupController->slot_closeApplication();
}

void SyncSetupWindow::slot_hideSystemTray()
{
    // Nothing in the tray would bring the window back.
    if (!SysTray::isIconShown())
        return;
    setVisible(false);
    emit signal_hideSystemTray();
}

// ---- Services, option dialogs and language -------------------------------------

void SyncSetupWindow::slot_installService()
{
    const bool corel = servicesInstallWidget->needCorelInstall();
    const bool skype = servicesInstallWidget->needSkypeInstall();
    const bool online = servicesInstallWidget->needOnlineAccountCreation();
    setupController->setServicesInstall(corel, skype, online);
}

void SyncSetupWindow::slot_initServicesToInstall(bool pDoInstallSkype, bool pdoInstallCorel, bool pCreateOnlineAccount)
{
    servicesInstallWidget->installSkype(pDoInstallSkype);
    servicesInstallWidget->installCorel(pdoInstallCorel);
    if (const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile())
        profile->setUseOnlineAccount(pCreateOnlineAccount);
}

void SyncSetupWindow::slot_loadEmailOptions()
{
    emailOptionsWidget->centerInParentWindow();
    emailOptionsWidget->show();
    emailOptionsWidget->setDefaultData();
}

void SyncSetupWindow::slot_loadFileOptions()
{
    fileOptionsWidget->centerInParentWindow();
    fileOptionsWidget->show();
}

void SyncSetupWindow::slot_openLostAndFound()
{
    // The form is filled before anyone sees it.
    emit signal_LostAndFoundToLoad();
    lostAndFoundWidget->centerInParentWindow();
    lostAndFoundWidget->show();
}

void SyncSetupWindow::slot_loadExchangeOptions()
{
    exchangeSettingsWidget->centerInParentWindow();
    exchangeSettingsWidget->exec();
}

void SyncSetupWindow::slot_displayExchangeThroughOutlookPopup()
{
    // Without a parent: the question must outlive nothing but this call.
    MessageDialog question(nullptr);
    question.setOKCancelButton(VlWindow::OK_CANCEL_BUTTON);
    question.setTitle(translate(QStringLiteral("QT_SYNC_EXCHANGE_VIA_OUTLOOK")));
    question.setInfo(QStringLiteral("QT_SYNC_OUTLOOK_AND_OWA"));
    const auto mail = setupController->getMailOptionModel();
    mail->setOWAThroughOutlook(question.exec() == 1);
}

void SyncSetupWindow::slot_setNewlanguage(int language)
{
    const QString code = vl::core::LanguageUtils::langueToString(static_cast<vl::core::ELanguageDef>(language));
    vl::core::AppActionController::getInstance()->setLanguage(code);
    slot_localize();
}

} // namespace vl::view
