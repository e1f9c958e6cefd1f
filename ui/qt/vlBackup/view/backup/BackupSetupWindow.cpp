#include "view/backup/BackupSetupWindow.h"

#include "controller/BackupSetupController.h"
#include "controller/ControllerFactory.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/ModelLazyFactory.h"
#include "ui_BackupSetupWindow.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/BackupProfileWidget.h"
#include "view/backup/SyncLogWidget.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SysTray.h"
#include "view/shell/WindowMover.h"
#include "view/sync/InstallWidgetv2.h"
#include "view/sync/WelcomeTopBackup.h"
#include "view/sync/WelcomeWidget.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vl::view {

namespace {

QString translated(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

// Below this desktop height the window is pinned low.
constexpr int kShortDesktopHeight = 768;

int desktopHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() : 0;
}

// Index of each page in the stack.
enum PageIndex { WELCOME_PAGE = 0, INSTALL_PAGE, PROFILE_PAGE, OPTIONS_PAGE, RUN_PAGE, ONLINE_PAGE };

} // namespace

BackupSetupWindow::BackupSetupWindow(bool installed, bool engineStarted, bool openedWithParent, QWidget*)
    : AbstractSetupDialog(false, nullptr)
    , form(new Ui::BackupSetupWindow)
{
    form->setupUi(this);
    setWindowTitle(translated(QStringLiteral("PRODUCTNAME")));
    if (desktopHeight() < kShortDesktopHeight) {
        setMinimumSize(955, 525);
        setMaximumSize(955, 525);
    }
    m_windowMover = QSharedPointer<WindowMover>::create(this, form->containerHeaderSetup);
    controller = vl::controller::ControllerFactory().createSetupController(installed, engineStarted, openedWithParent);
    createStepIndicator(controller->getStepList());
    createPages();
    connectLanguage();
    // Once, with every page in place, so that no page shows its form's placeholders.
    slot_localize();
    connectFlow();
    controller->start();
}

BackupSetupWindow::~BackupSetupWindow()
{
    // Pages going away show one another; nothing of that reaches the
    // controller or this half-destroyed window.
    disconnect(controller.data(), nullptr, this, nullptr);
    if (runPage) {
        disconnect(runPage.data(), &SyncLogWidget::signal_syncLogclose, this, &BackupSetupWindow::slot_setupDone);
        disconnect(runPage.data(), &SyncLogWidget::signal_systemTray, this, &BackupSetupWindow::slot_hideSystemTray);
    }
    for (QObject* page : std::initializer_list<QObject*> { welcomePage.data(), installPage.data(), profilePage.data(),
             optionsPage.data(), runPage.data() })
        disconnect(page, nullptr, nullptr, nullptr);
    delete form;
    form = nullptr;
    stepTexts.clear();
    runPage.reset();
    onlinePage.reset();
    optionsPage.reset();
    installPage.reset();
    profilePage.reset();
    welcomeTopPanel.reset();
    welcomePage.reset();
    quitDialog.reset();
    controller.reset();
}

void BackupSetupWindow::createPages()
{
    QStackedWidget* stack = form->layoutWidget_;
    const auto profile = controller->getProfileModel();
    welcomeTopPanel = QSharedPointer<WelcomeTopBackup>::create(nullptr);
    welcomePage = QSharedPointer<WelcomeWidget>::create(welcomeTopPanel.data(), stack);
    profilePage = QSharedPointer<BackupProfileWidget>::create(profile, stack);
    installPage = QSharedPointer<InstallWidgetv2>::create(stack);
    runPage = QSharedPointer<SyncLogWidget>::create(vl::model::ModelLazyFactory::getSyncStartModel(), stack);
    onlinePage = QSharedPointer<OnlinePanelWidget>::create(profile, WidgetLocation(1), stack);
    optionsPage = QSharedPointer<AdvancedSettingsWidget>::create(profile, stack, false);
    quitDialog = QSharedPointer<MessageDialog>::create(this);
    // The window of a low screen is lower than some pages need: there they
    // scroll instead of squeezing their controls.
    const bool scrolled = desktopHeight() < kShortDesktopHeight;
    for (QWidget* page : std::initializer_list<QWidget*> { welcomePage.data(), installPage.data(), profilePage.data(),
             optionsPage.data(), runPage.data(), onlinePage.data() })
        stack->addWidget(scrolled ? scrolling(page) : page);
}

QWidget* BackupSetupWindow::scrolling(QWidget* page)
{
    auto* area = new QScrollArea(form->layoutWidget_);
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // The page keeps the window's ground.
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(page);
    page->setAutoFillBackground(false);
    // Some forms give their pages a minimum below what their controls need:
    // the page asks for its preferred height, and the area scrolls to it.
    page->installEventFilter(this);
    keepPreferredHeight(page);
    return area;
}

void BackupSetupWindow::keepPreferredHeight(QWidget* page)
{
    static const char* const formMinimum = "formMinimumHeight";
    if (!page->property(formMinimum).isValid())
        page->setProperty(formMinimum, page->minimumHeight());
    // Wrapped texts need the height of the width they get.
    const int wrapped = page->hasHeightForWidth() ? page->heightForWidth(page->width()) : 0;
    const int preferred = qMin(qMax(page->sizeHint().height(), wrapped), page->maximumHeight());
    const int height = qMax(page->property(formMinimum).toInt(), preferred);
    if (height != page->minimumHeight())
        page->setMinimumHeight(height);
}

bool BackupSetupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only scrolled pages are watched: a page whose content or width changed asks anew.
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) && watched->isWidgetType())
        keepPreferredHeight(static_cast<QWidget*>(watched));
    return AbstractSetupDialog::eventFilter(watched, event);
}

void BackupSetupWindow::connectLanguage()
{
    connect(this, &AbstractSetupDialog::signal_languageChanged, welcomePage.data(), &WelcomeWidget::slot_localize);
    connect(this, &AbstractSetupDialog::signal_languageChanged, installPage.data(), &InstallWidgetv2::slot_localize);
    // The message box keeps its localisation among its protected slots.
    connect(this, SIGNAL(signal_languageChanged()), quitDialog.data(), SLOT(slot_localize()));
    connect(this, &AbstractSetupDialog::signal_languageChanged, profilePage.data(),
        &BackupProfileWidget::slot_localize);
    connect(this, &AbstractSetupDialog::signal_languageChanged, runPage.data(), &SyncLogWidget::slot_localize);
    connect(this, &AbstractSetupDialog::signal_languageChanged, m_pleaseWait.get(), &PleaseWaitDialog::slot_localize);
    connect(this, &AbstractSetupDialog::signal_languageChanged, optionsPage.data(),
        &AdvancedSettingsWidget::slot_localize);
    connect(this, &AbstractSetupDialog::signal_languageChanged, onlinePage.data(), &OnlinePanelWidget::slot_localize);
}

void BackupSetupWindow::connectFlow()
{
    using vl::controller::BackupSetupController;
    auto* wizard = controller.data();
    connect(form->backButton, &QPushButton::clicked, wizard, &BackupSetupController::slot_backSteps);
    connect(form->nextButton, &QPushButton::clicked, wizard, &BackupSetupController::slot_nextSteps);
    connect(wizard, &BackupSetupController::signal_changeVisualStep, this, &BackupSetupWindow::slot_changeStep);
    connect(wizard, &BackupSetupController::signal_changeWidget, this, &BackupSetupWindow::slot_changeWidget);
    connect(wizard, &BackupSetupController::signal_enableNext, this, &BackupSetupWindow::slot_enableNext);
    connect(wizard, &BackupSetupController::signal_enableBack, this, &BackupSetupWindow::slot_enableBack);
    connect(wizard, &BackupSetupController::signal_showNext, this, &BackupSetupWindow::slot_showNext);
    connect(wizard, &BackupSetupController::signal_showBack, this, &BackupSetupWindow::slot_showBack);
    connect(wizard, &BackupSetupController::signal_changeNextName, this, &BackupSetupWindow::slot_changeNextName);
    connect(optionsPage.data(), &AdvancedSettingsWidget::signal_nextStepAllowed, this,
        &BackupSetupWindow::slot_optionsNextAllowed);
    connect(wizard, &BackupSetupController::signal_showPleaseWait, this,
        qOverload<>(&AbstractSetupDialog::slot_showPleaseWait));
    connect(wizard, &BackupSetupController::signal_hidePleaseWait, this, &AbstractSetupDialog::slot_hidePleaseWait);
    connect(welcomePage.data(), &WelcomeWidget::signal_checkEula, wizard, &BackupSetupController::slot_checkEulaWelcome);
    connect(welcomePage.data(), &WelcomeWidget::signal_languageChanged, this, &BackupSetupWindow::slot_setNewlanguage);
    connect(installPage.data(), &InstallWidgetv2::signal_dirSelected, wizard, &BackupSetupController::slot_dirSelected);
    connect(wizard, &BackupSetupController::signal_installDriveSelected, installPage.data(),
        &InstallWidgetv2::slot_installDriveSelected);
    connect(installPage.data(), &InstallWidgetv2::signal_dirCommited, wizard, &BackupSetupController::slot_dirCommited);
    connect(profilePage.data(), &BackupProfileWidget::signal_profileValidated, wizard,
        &BackupSetupController::slot_validateProfile);
    connect(profilePage.data(), &BackupProfileWidget::signal_customModeSelected, wizard,
        &BackupSetupController::slot_customModeSelection);
    connect(wizard, &BackupSetupController::signal_preCreateProfile, profilePage.data(),
        &BackupProfileWidget::slot_updateProfileModel);
    connect(wizard, &BackupSetupController::signal_profileCreationError, profilePage.data(),
        &BackupProfileWidget::slot_displayProfileCreationMessage);
    connect(runPage.data(), &SyncLogWidget::signal_syncLogclose, this, &BackupSetupWindow::slot_setupDone);
    connect(runPage.data(), &SyncLogWidget::signal_stopAction, wizard, &BackupSetupController::slot_stopAction);
    connect(runPage.data(), &SyncLogWidget::signal_systemTray, this, &BackupSetupWindow::slot_hideSystemTray);
}

void BackupSetupWindow::slot_quitApplication()
{
    quitDialog->centerInParentWindow();
    const QPointer<BackupSetupWindow> self(this);
    const int answer = quitDialog->exec();
    if (self && answer == QDialog::Accepted)
        controller->slot_closeApplication();
}

void BackupSetupWindow::slot_setNewlanguage(int language)
{
    vl::core::AppActionController::getInstance()->setLanguage(
        vl::core::LanguageUtils::langueToString(static_cast<vl::core::ELanguageDef>(language)));
    slot_localize();
}

void BackupSetupWindow::slot_changeWidget(vl::view::setupState_t state)
{
    int index = -1;
    switch (state) {
    case SETUP_WELCOME:
        index = WELCOME_PAGE;
        break;
    case SETUP_INSTALL:
        index = INSTALL_PAGE;
        break;
    case SETUP_PROFILE:
        index = PROFILE_PAGE;
        break;
    case SETUP_OPTIONS:
        index = OPTIONS_PAGE;
        break;
    case SETUP_RUN:
        index = RUN_PAGE;
        break;
    case SETUP_ONLINE_OR_SERVICES:
        index = ONLINE_PAGE;
        break;
    default:
        return;
    }
    form->layoutWidget_->setCurrentIndex(index);
}

void BackupSetupWindow::slot_changeStep(vl::view::setupStep_t step)
{
    static const QRegularExpression stepName(QStringLiteral("^step_"));
    for (QWidget* widget : form->containerSideBar->findChildren<QWidget*>(stepName))
        widget->setEnabled(false);
    if (auto* current = form->containerSideBar->findChild<QWidget*>(QStringLiteral("step_%1").arg(step)))
        current->setEnabled(true);
}

void BackupSetupWindow::slot_enableNext(bool enabled) { form->nextButton->setEnabled(enabled); }

void BackupSetupWindow::slot_enableBack(bool enabled) { form->backButton->setEnabled(enabled); }

void BackupSetupWindow::slot_showNext(bool shown) { form->nextButton->setVisible(shown); }

void BackupSetupWindow::slot_showBack(bool shown) { form->backButton->setVisible(shown); }

void BackupSetupWindow::slot_changeNextName(const QString& key) { form->nextButton->setText(translated(key)); }

void BackupSetupWindow::slot_hideSystemTray()
{
    // Nothing in the tray would bring the window back.
    if (!SysTray::isIconShown())
        return;
    hide();
    emit signal_hideSystemTray();
}

void BackupSetupWindow::slot_optionsNextAllowed(bool allowed)
{
    if (form->layoutWidget_->currentIndex() == OPTIONS_PAGE)
        slot_enableNext(allowed);
}

void BackupSetupWindow::slot_setupDone(bool startMainUI)
{
    if (startMainUI)
        emit signal_setupDone();
    else
        controller->slot_closeApplication();
}

void BackupSetupWindow::slot_localize()
{
    form->nextButton->setText(translated(QStringLiteral("QT_SYNC_BUTTON_NEXT")));
    form->backButton->setText(translated(QStringLiteral("QT_SYNC_BUTTON_BACK")));
    translateStepIndicator();
    emit signal_languageChanged();
}

void BackupSetupWindow::createStepIndicator(QStringList steps)
{
    stepTexts.insert(QStringLiteral("welcome"), QStringLiteral("QT_BACKUP_BCKP_SETUP_WELCOME"));
    stepTexts.insert(QStringLiteral("install"), QStringLiteral("QT_BACKUP_BCKP_SETUP_INSTALL"));
    stepTexts.insert(QStringLiteral("option"), QStringLiteral("QT_BACKUP_BCKP_SETUP_OPTIONS"));
    stepTexts.insert(QStringLiteral("backup"), QStringLiteral("QT_BACKUP_BCKP_SETUP_BACKUP"));
    auto* outer = new QHBoxLayout;
    outer->addItem(new QSpacerItem(750, 80, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int i = 0; i < steps.size(); ++i) {
        const QString& name = steps.at(i);
        auto* column = new QVBoxLayout;
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("image_step_") + name);
        picture->setAlignment(Qt::AlignHCenter);
        picture->setMinimumWidth(70);
        column->addWidget(picture);
        auto* caption = new QLabel(translated(stepTexts.value(name)));
        caption->setObjectName(QStringLiteral("text_step_") + name);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setMinimumWidth(70);
        caption->setWordWrap(true);
        column->addWidget(caption);
        column->setContentsMargins(10, 5, 0, 5);
        column->setSpacing(5);
        column->setAlignment(Qt::AlignHCenter);
        auto* step = new QWidget;
        step->setObjectName(QStringLiteral("step_%1").arg(i + 1));
        step->setLayout(column);
        outer->addWidget(step);
    }
    outer->setContentsMargins(0, 5, 0, 0);
    outer->setSpacing(0);
    outer->addItem(new QSpacerItem(50, 80, QSizePolicy::Fixed, QSizePolicy::Minimum));
    form->containerSideBar->setLayout(outer);
}

void BackupSetupWindow::translateStepIndicator()
{
    static const QRegularExpression captionName(QStringLiteral("^text_step_"));
    for (QLabel* caption : form->containerSideBar->findChildren<QLabel*>(captionName))
        caption->setText(translated(stepTexts.value(caption->objectName().mid(10))));
}

} // namespace vl::view
