#include "view/backup/BackupSetupWindow.h"

#include "controller/BackupSetupController.h"
#include "controller/ControllerFactory.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "ui_BackupSetupWindow.h"
#include "view/backup/AdvancedSettingsWidget.h"
#include "view/backup/BackupProfileWidget.h"
#include "view/backup/SyncLogWidget.h"
#include "view/online/OnlinePanelWidget.h"
#include "view/shell/MessageDialog.h"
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
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace vl::view {

namespace {

QString translated(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

// Below this desktop height the window is pinned low.
constexpr int kShortDesktopHeight = 768;
// The low window: never below what leaves the page stack its 405 pixels
// between header and footer, never above the form's own height.
constexpr int kLowWindowHeight = 525;
// Upper bound for the low window, so a screen with room to spare does not stretch it past the
// form.
constexpr int kFormHeight = 665;
constexpr int kWindowWidth = 955;

// Measures the whole virtual desktop, not one monitor: two screens of 600 pixels, one above the
// other, count as 1200. Without a screen the result is 0, which is treated as a low desktop.
int desktopHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() : 0;
}

// On a low screen the window takes the height the screen has free, less
// its system frame, so its pages scroll only when that room is not enough.
int lowWindowHeight(int frameHeight)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 0;
    // With 680 pixels available and a frame of 30 the window gets 650. With 500 available it stays
    // at 525, and with 720 it stops at 665. No screen gives 0 and so the lower bound.
    return qBound(kLowWindowHeight, available - frameHeight, kFormHeight);
}

// Index of each page in the stack, and the state that shows it.
enum PageIndex { WELCOME_PAGE = 0, INSTALL_PAGE, PROFILE_PAGE, OPTIONS_PAGE, RUN_PAGE, ONLINE_PAGE, PAGE_COUNT };
// Indexed by PageIndex, so the entries must stand in the order of the enum. A new page needs an
// entry in both, and a case in page().
constexpr setupState_t kStateOfPage[PAGE_COUNT]
    = { SETUP_WELCOME, SETUP_INSTALL, SETUP_PROFILE, SETUP_OPTIONS, SETUP_RUN, SETUP_ONLINE_OR_SERVICES };

// -1 for a state without a page.
int pageIndex(setupState_t state)
{
    // Searches the table backwards from state to index; the distance from its start is the
    // position in the stack.
    const auto* found = std::find(std::begin(kStateOfPage), std::end(kStateOfPage), state);
    return found == std::end(kStateOfPage) ? -1 : int(found - std::begin(kStateOfPage));
}

} // namespace

BackupSetupWindow::BackupSetupWindow(bool installed, bool engineStarted, bool openedWithParent, QWidget*)
    : AbstractSetupDialog(false, nullptr)
    , form(new Ui::BackupSetupWindow)
{
    form->setupUi(this);
    setWindowTitle(translated(QStringLiteral("PRODUCTNAME")));
    fitLowWindow();
    m_windowMover = QSharedPointer<WindowMover>::create(this, form->containerHeaderSetup);
    controller = vl::controller::ControllerFactory().createSetupController(installed, engineStarted, openedWithParent);
    createStepIndicator(controller->getStepList());
    reservePages();
    slot_localize();
    connectFlow();
    // Remembers whether the options have announced themselves, because the options page may be
    // built only later and would have missed it. Connected before start() so that an early
    // announcement counts too.
    if (const auto options = controller->getProfileModel()->getOptionModel()) {
        const auto announced = [this] { optionsAnnounced = true; };
        connect(options.data(), &vl::model::BackupOptionsModel::signal_optionsLoaded, this, announced);
        connect(options.data(), &vl::model::BackupOptionsModel::signal_optionsUpdated, this, announced);
    }
    controller->start();
    // Only what shows first is built now; the other pages wait for their turn.
    (void)page(kStateOfPage[form->layoutWidget_->currentIndex()]);
}

// Connections are cut first, then the pages go, and the controller they talk to goes last. The
// shared pointers own widgets that also have a Qt parent; resetting them here, while the parent
// still lives, takes them off its child list, so the QWidget base does not delete them a second
// time.
BackupSetupWindow::~BackupSetupWindow()
{
    // Pages going away show one another; nothing of that reaches the
    // controller or this half-destroyed window.
    disconnect(controller.data(), nullptr, this, nullptr);
    if (runPage) {
        disconnect(runPage.data(), &SyncLogWidget::signal_syncLogclose, this, &BackupSetupWindow::slot_setupDone);
        disconnect(runPage.data(), &SyncLogWidget::signal_systemTray, this, &BackupSetupWindow::slot_hideSystemTray);
    }
    for (QObject* page : std::initializer_list<QObject*>{
             welcomePage.data(), installPage.data(), profilePage.data(), optionsPage.data(), runPage.data() })
        if (page)
            disconnect(page, nullptr, nullptr, nullptr);
    // Frees only the structure of pointers; the widgets it names remain children of the window
    // until the base class is destroyed.
    delete form;
    form = nullptr;
    stepTexts.clear();
    runPage.reset();
    onlinePage.reset();
    optionsPage.reset();
    installPage.reset();
    profilePage.reset();
    // The welcome page was given this panel as a plain pointer. The panel goes first, so the page
    // cannot delete it again should it have become its parent.
    welcomeTopPanel.reset();
    welcomePage.reset();
    quitDialog.reset();
    controller.reset();
}

// Fills all the indexes at once, so a page can be put at its final position whatever the order in
// which pages are built.
void BackupSetupWindow::reservePages()
{
    for (int index = 0; index < PAGE_COUNT; ++index) {
        auto* standIn = new QWidget(form->layoutWidget_);
        standIn->setObjectName(QStringLiteral("unbuiltPage_%1").arg(index));
        form->layoutWidget_->addWidget(standIn);
    }
}

// Returns the page of a state, building it on the first call; later calls return the same object.
// A state without a page gives null.
QWidget* BackupSetupWindow::page(vl::view::setupState_t state)
{
    switch (state) {
    case SETUP_WELCOME: return welcomeWidget();
    case SETUP_INSTALL: return installWidget();
    case SETUP_PROFILE: return profileWidget();
    case SETUP_OPTIONS: return optionsWidget();
    case SETUP_RUN: return runWidget();
    case SETUP_ONLINE_OR_SERVICES: return onlineWidget();
    default: return nullptr;
    }
}

// Common last step of building a page. Language changes from before the page existed have passed
// it by, so it is localised once directly and afterwards through the window's signal.
template <class Page> void BackupSetupWindow::place(Page* page, int index)
{
    putInStack(page, index);
    connect(this, &AbstractSetupDialog::signal_languageChanged, page, &Page::slot_localize);
    page->slot_localize();
}

void BackupSetupWindow::putInStack(QWidget* page, int index)
{
    QStackedWidget* stack = form->layoutWidget_;
    QWidget* standIn = stack->widget(index);
    const bool current = stack->currentIndex() == index;
    stack->removeWidget(standIn);
    // The window of a low screen is lower than some pages need: there they
    // scroll instead of squeezing their controls.
    stack->insertWidget(index, desktopHeight() < kShortDesktopHeight ? scrolling(page) : page);
    if (current)
        stack->setCurrentIndex(index);
    // removeWidget takes the widget out of the stack but does not delete it.
    delete standIn;
}

// Each page comes with all its connections. The controller speaks to a page
// while it shows; an earlier profile error would be cleared as the page shows.
WelcomeWidget* BackupSetupWindow::welcomeWidget()
{
    if (welcomePage)
        return welcomePage.data();
    // The panel comes first because the page receives it in its constructor. It is held by a
    // shared pointer of its own and has no parent at this point.
    welcomeTopPanel = QSharedPointer<WelcomeTopBackup>::create(nullptr);
    welcomePage = QSharedPointer<WelcomeWidget>::create(welcomeTopPanel.data(), form->layoutWidget_);
    place(welcomePage.data(), WELCOME_PAGE);
    using vl::controller::BackupSetupController;
    connect(welcomePage.data(), &WelcomeWidget::signal_checkEula, controller.data(),
        &BackupSetupController::slot_checkEulaWelcome);
    // A language picked on the page goes to slot_setNewlanguage, whose signal returns to the
    // page's slot_localize along with the other built pages.
    connect(welcomePage.data(), &WelcomeWidget::signal_languageChanged, this, &BackupSetupWindow::slot_setNewlanguage);
    return welcomePage.data();
}

InstallWidgetv2* BackupSetupWindow::installWidget()
{
    if (installPage)
        return installPage.data();
    installPage = QSharedPointer<InstallWidgetv2>::create(form->layoutWidget_);
    place(installPage.data(), INSTALL_PAGE);
    using vl::controller::BackupSetupController;
    // The folder choice runs both ways: the page reports a selected folder to the controller, and
    // the controller's signal_installDriveSelected comes back to the page. The commit is a
    // separate signal.
    connect(installPage.data(), &InstallWidgetv2::signal_dirSelected, controller.data(),
        &BackupSetupController::slot_dirSelected);
    connect(controller.data(), &BackupSetupController::signal_installDriveSelected, installPage.data(),
        &InstallWidgetv2::slot_installDriveSelected);
    connect(installPage.data(), &InstallWidgetv2::signal_dirCommited, controller.data(),
        &BackupSetupController::slot_dirCommited);
    return installPage.data();
}

BackupProfileWidget* BackupSetupWindow::profileWidget()
{
    if (profilePage)
        return profilePage.data();
    // The page works on the controller's own profile model, so what it stores there needs no
    // further transfer.
    profilePage = QSharedPointer<BackupProfileWidget>::create(controller->getProfileModel(), form->layoutWidget_);
    place(profilePage.data(), PROFILE_PAGE);
    using vl::controller::BackupSetupController;
    connect(profilePage.data(), &BackupProfileWidget::signal_profileValidated, controller.data(),
        &BackupSetupController::slot_validateProfile);
    // Next acts at the first press: it checks what was typed, and goes on when that is right.
    connect(profilePage.data(), &BackupProfileWidget::signal_checkPending, this, [this] { slot_enableNext(true); });
    // A button sends pressed before clicked. The form is therefore checked, and its verdict
    // delivered, before the click handler in connectFlow decides whether to go on.
    connect(form->nextButton, &QPushButton::pressed, profilePage.data(), &BackupProfileWidget::slot_validateNow);
    connect(profilePage.data(), &BackupProfileWidget::signal_customModeSelected, controller.data(),
        &BackupSetupController::slot_customModeSelection);
    connect(controller.data(), &BackupSetupController::signal_preCreateProfile, profilePage.data(),
        &BackupProfileWidget::slot_updateProfileModel);
    connect(controller.data(), &BackupSetupController::signal_profileCreationError, profilePage.data(),
        &BackupProfileWidget::slot_displayProfileCreationMessage);
    return profilePage.data();
}

AdvancedSettingsWidget* BackupSetupWindow::optionsWidget()
{
    if (optionsPage)
        return optionsPage.data();
    const auto profile = controller->getProfileModel();
    optionsPage = QSharedPointer<AdvancedSettingsWidget>::create(profile, form->layoutWidget_, false);
    place(optionsPage.data(), OPTIONS_PAGE);
    // Connected before updateOptions below, so that an answer of the page to the freshly loaded
    // options is heard.
    connect(optionsPage.data(), &AdvancedSettingsWidget::signal_nextStepAllowed, this,
        &BackupSetupWindow::slot_optionsNextAllowed);
    // The editor fills its controls when the options announce themselves;
    // options that did so before it was built do it again.
    if (optionsAnnounced)
        profile->getOptionModel()->updateOptions();
    return optionsPage.data();
}

// Needs no connections beyond the language change that place() makes.
OnlinePanelWidget* BackupSetupWindow::onlineWidget()
{
    if (onlinePage)
        return onlinePage.data();
    onlinePage = QSharedPointer<OnlinePanelWidget>::create(
        controller->getProfileModel(), WidgetLocation(1), form->layoutWidget_);
    place(onlinePage.data(), ONLINE_PAGE);
    return onlinePage.data();
}

SyncLogWidget* BackupSetupWindow::runWidget()
{
    if (runPage)
        return runPage.data();
    // The run page takes its model from the model factory, not from the controller as the profile,
    // options and online pages do.
    runPage
        = QSharedPointer<SyncLogWidget>::create(vl::model::ModelLazyFactory::getSyncStartModel(), form->layoutWidget_);
    place(runPage.data(), RUN_PAGE);
    using vl::controller::BackupSetupController;
    // The flag sent with the close signal decides in slot_setupDone between the main window and
    // closing the application.
    connect(runPage.data(), &SyncLogWidget::signal_syncLogclose, this, &BackupSetupWindow::slot_setupDone);
    connect(
        runPage.data(), &SyncLogWidget::signal_stopAction, controller.data(), &BackupSetupController::slot_stopAction);
    connect(runPage.data(), &SyncLogWidget::signal_systemTray, this, &BackupSetupWindow::slot_hideSystemTray);
    return runPage.data();
}

// Runs in the constructor, when the frame is still unknown and counts as 0, and again after each
// show. With 680 pixels available the first call gives 665; once a frame of 30 is known the second
// gives 650.
void BackupSetupWindow::fitLowWindow()
{
    if (desktopHeight() >= kShortDesktopHeight)
        return;
    // The frame's size is known once the window manager has framed the window.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int height = lowWindowHeight(frame.top() + frame.bottom());
    // The size is set only if the height differs or is not yet fixed, which shows in unequal
    // minimum and maximum heights. Repeated shows thus cause no needless resizing.
    if (height != this->height() || minimumHeight() != maximumHeight())
        setFixedSize(kWindowWidth, height);
}

void BackupSetupWindow::showEvent(QShowEvent* event)
{
    AbstractSetupDialog::showEvent(event);
    // A zero timer runs once control is back in the event loop, when the frame may be known. With
    // the window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &BackupSetupWindow::fitLowWindow);
}

// Wraps a page in a scroll area that scrolls up and down only. The area becomes the page's parent
// and takes its place in the stack, so on a low desktop the stack holds the area and not the page.
QWidget* BackupSetupWindow::scrolling(QWidget* page)
{
    auto* area = new QScrollArea(form->layoutWidget_);
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is stretched to the area but not below its minimum size. That minimum, kept by
    // keepPreferredHeight, is what makes the scroll bar appear.
    area->setWidgetResizable(true);
    // The page keeps the window's ground.
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(page);
    // Has to follow setWidget, which switches the page's background filling on.
    page->setAutoFillBackground(false);
    // Some forms give their pages a minimum below what their controls need:
    // the page asks for its preferred height, and the area scrolls to it.
    page->installEventFilter(this);
    // Sets the first height directly; from then on the event filter repeats it when the page
    // changes.
    keepPreferredHeight(page);
    return area;
}

// Makes the page's minimum height follow its content, between the minimum from the form and the
// page's maximum. With a form minimum of 300, a size hint of 480 and wrapped texts needing 520,
// the result is 520.
void BackupSetupWindow::keepPreferredHeight(QWidget* page)
{
    static const char* const formMinimum = "formMinimumHeight";
    // The form's own minimum is noted once, before it is overwritten below. Were the current
    // minimum used as the floor, a page that had grown to 520 could not shrink when its texts
    // became shorter.
    if (!page->property(formMinimum).isValid())
        page->setProperty(formMinimum, page->minimumHeight());
    // Wrapped texts need the height of the width they get.
    const int wrapped = page->hasHeightForWidth() ? page->heightForWidth(page->width()) : 0;
    const int preferred = qMin(qMax(page->sizeHint().height(), wrapped), page->maximumHeight());
    const int height = qMax(page->property(formMinimum).toInt(), preferred);
    // Setting the minimum can cause another layout request or resize, which leads back here
    // through the event filter. Leaving an equal value alone ends that round.
    if (height != page->minimumHeight())
        page->setMinimumHeight(height);
}

bool BackupSetupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only scrolled pages are watched: a page whose content or width changed asks anew.
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) && watched->isWidgetType())
        keepPreferredHeight(static_cast<QWidget*>(watched));
    // The event is only observed, so it goes on to the base class and the page still handles it.
    return AbstractSetupDialog::eventFilter(watched, event);
}

// Connects the buttons and the controller with the window itself. Connections of single pages are
// made where those pages are built, because the pages do not exist yet.
void BackupSetupWindow::connectFlow()
{
    using vl::controller::BackupSetupController;
    auto* wizard = controller.data();
    connect(form->backButton, &QPushButton::clicked, wizard, &BackupSetupController::slot_backSteps);
    // A press may have found the page's fields wrong (Enter clicks all the same).
    connect(form->nextButton, &QPushButton::clicked, wizard, [this] {
        // Asked at the click and not at the press, since the verdict that the press brought may
        // have disabled the button in between.
        if (form->nextButton->isEnabled())
            controller->slot_nextSteps();
    });
    connect(wizard, &BackupSetupController::signal_changeVisualStep, this, &BackupSetupWindow::slot_changeStep);
    connect(wizard, &BackupSetupController::signal_changeWidget, this, &BackupSetupWindow::slot_changeWidget);
    connect(wizard, &BackupSetupController::signal_enableNext, this, &BackupSetupWindow::slot_enableNext);
    connect(wizard, &BackupSetupController::signal_enableBack, this, &BackupSetupWindow::slot_enableBack);
    connect(wizard, &BackupSetupController::signal_showNext, this, &BackupSetupWindow::slot_showNext);
    connect(wizard, &BackupSetupController::signal_showBack, this, &BackupSetupWindow::slot_showBack);
    connect(wizard, &BackupSetupController::signal_changeNextName, this, &BackupSetupWindow::slot_changeNextName);
    connect(wizard, &BackupSetupController::signal_showPleaseWait, this,
        qOverload<>(&AbstractSetupDialog::slot_showPleaseWait));
    connect(wizard, &BackupSetupController::signal_hidePleaseWait, this, &AbstractSetupDialog::slot_hidePleaseWait);
}

// Builds the question on first use and keeps it for later ones. The connection covers later
// language changes; the direct call gives it the texts of the present language.
MessageDialog* BackupSetupWindow::quitQuestion()
{
    if (quitDialog)
        return quitDialog.data();
    quitDialog = QSharedPointer<MessageDialog>::create(this);
    // The message box keeps its localisation among its protected slots.
    connect(this, SIGNAL(signal_languageChanged()), quitDialog.data(), SLOT(slot_localize()));
    QMetaObject::invokeMethod(quitDialog.data(), "slot_localize");
    return quitDialog.data();
}

void BackupSetupWindow::slot_quitApplication()
{
    MessageDialog* question = quitQuestion();
    question->centerInParentWindow();
    // exec() runs an event loop of its own, in which the window may be destroyed. The guarded
    // pointer is then null, and the controller member is not touched.
    const QPointer<BackupSetupWindow> self(this);
    const int answer = question->exec();
    if (self && answer == QDialog::Accepted)
        controller->slot_closeApplication();
}

void BackupSetupWindow::slot_setNewlanguage(int language)
{
    // The language must be switched before slot_localize, because the texts are looked up in the
    // language set at that moment.
    vl::core::AppActionController::getInstance()->setLanguage(
        vl::core::LanguageUtils::langueToString(static_cast<vl::core::ELanguageDef>(language)));
    slot_localize();
}

void BackupSetupWindow::slot_changeWidget(vl::view::setupState_t state)
{
    const int index = pageIndex(state);
    if (index < 0)
        return;
    (void)page(state);
    form->layoutWidget_->setCurrentIndex(index);
}

void BackupSetupWindow::slot_changeStep(vl::view::setupStep_t step)
{
    // The caret keeps the match to the step widgets themselves. The names image_step_ and
    // text_step_ also contain the word but do not begin with it; those labels follow the enabled
    // state of their parent.
    static const QRegularExpression stepName(QStringLiteral("^step_"));
    for (QWidget* widget : form->containerSideBar->findChildren<QWidget*>(stepName))
        widget->setEnabled(false);
    // Steps are numbered from 1, as createStepIndicator names them. If no widget has the number,
    // all steps stay disabled.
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
    // Hidden only after the test for the icon, and before the signal, so listeners find the window
    // already gone from the screen.
    hide();
    emit signal_hideSystemTray();
}

// The options page can send this while another page is in front. The Next button is shared, so the
// message counts only while the options page is the current one.
void BackupSetupWindow::slot_optionsNextAllowed(bool allowed)
{
    if (form->layoutWidget_->currentIndex() == OPTIONS_PAGE)
        slot_enableNext(allowed);
}

// Ends the wizard in one of two ways: true announces that setup is done, false asks the controller
// to close the application.
void BackupSetupWindow::slot_setupDone(bool startMainUI)
{
    if (startMainUI)
        emit signal_setupDone();
    else
        controller->slot_closeApplication();
}

// Handles the window's own texts first; the closing signal reaches the built pages and the quit
// question. Pages built later are localised in place().
void BackupSetupWindow::slot_localize()
{
    form->nextButton->setText(translated(QStringLiteral("QT_SYNC_BUTTON_NEXT")));
    form->backButton->setText(translated(QStringLiteral("QT_SYNC_BUTTON_BACK")));
    translateStepIndicator();
    emit signal_languageChanged();
}

// Builds one column per step in the order given by the controller. The step's name ties things
// together: it is the key into stepTexts and the ending of the label names, while the column is
// named by number. If the second step is install, its widget is step_2 and its caption
// text_step_install.
void BackupSetupWindow::createStepIndicator(QStringList steps)
{
    // Filled before the loop, which looks up the captions here, and kept for
    // translateStepIndicator.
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
    // The layout and the widgets in it were created without a parent; this call hands them all to
    // the side bar.
    form->containerSideBar->setLayout(outer);
}

// Finds the captions by object name and recovers the step's name from it. The prefix text_step_
// has 10 characters, so mid(10) turns text_step_welcome into welcome, the key under which
// stepTexts holds the text. Renaming the labels means changing the pattern and this number too.
void BackupSetupWindow::translateStepIndicator()
{
    static const QRegularExpression captionName(QStringLiteral("^text_step_"));
    for (QLabel* caption : form->containerSideBar->findChildren<QLabel*>(captionName))
        caption->setText(translated(stepTexts.value(caption->objectName().mid(10))));
}

} // namespace vl::view
