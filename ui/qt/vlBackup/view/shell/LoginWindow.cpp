/*
 * Joins a profile chooser, a login controller and, on the sync line, a keypad and an owner-details
 * form, mostly through signals. The constructor connects the controller, startLogin() sets it
 * going, and its request to open the chooser leads to wireChooser(), which connects the chooser
 * and puts it into the frame once. A profile opened in the chooser goes to the controller, whose
 * signal_openMainScreen comes out as signal_loginDone. The move, show and hide events keep the
 * keypad beside the window.
 */
#include "view/shell/LoginWindow.h"

#include "controller/LoginController.h"
#include "core/BrandingSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/ModelLazyFactory.h"
#include "view/shell/QtWidgetFactory.h"
#include "view/sync/LostAndFoundWidget.h"
#include "view/sync/PinCodeDialog.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QPointer>

namespace vl::view {

using vl::controller::LoginController;

namespace {

// Added to QRect::right(), which is the last column inside the window, so one free column remains
// between window and keypad.
constexpr int kKeypadGap = 2;
constexpr int kKeypadTop = 230;
const char kLoginKey[] = "QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN";

} // namespace

LoginWindow::LoginWindow(QWidget* parent)
    : VlWindow(parent, true, false, NO_BUTTON, false)
    , m_loginController(QSharedPointer<LoginController>::create())
{
    setObjectName(QStringLiteral("LoginWindow"));
    // The chooser has no parent until the frame takes it as its content.
    m_chooser = QtWidgetFactory().createChooseProfileWidget(vl::model::ModelLazyFactory::getLoginProfileModel(), nullptr);
    m_branding = vl::branding::BrandingSingleton::getBranding();
    if (m_branding)
        setWindowFlags(m_branding->getWindowBorderPolicy());
    m_actionController
        = vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT);

    auto* controller = m_loginController.data();
    connect(controller, &LoginController::signal_openChooseProfile, this, &LoginWindow::slot_openChooseProfile);
    connect(controller, &LoginController::signal_languageChanged, this, &LoginWindow::slot_localize);
    connect(controller, &LoginController::signal_openMainScreen, this, &LoginWindow::signal_loginDone);
    // The slot is overloaded; qOverload<>() picks the version without arguments.
    connect(controller, &LoginController::signal_showPleaseWait, this, qOverload<>(&VlWindow::slot_showPleaseWait));
    connect(controller, &LoginController::signal_hidePleaseWait, this, &VlWindow::slot_hidePleaseWait);
    connect(controller, &LoginController::signal_showLoginWindow, this, [this] {
        // The chooser came in while the window was hidden and gave it its size.
        centerScreen();
        emit signal_showLoginWindow();
    });

    // Needs m_branding, which is set above. Without branding the window takes the other branch and
    // has no keypad.
    if (isSyncLine()) {
        // A separate window that follows this one; the chooser's keys are typed through it.
        m_pinCode = QSharedPointer<PinCodeDialog>::create(this);
        m_pinCode->hide();
    } else {
        setCloseButtonVisible(false);
        // Adds to the current flags, so those set from the branding's border policy stay in force.
        setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    }
    setTitle(vl::core::AppActionController::getInstance()->translate(QStringLiteral("PRODUCTNAME")));
    setLeftRightBorderVisible(false, true);
    centerScreen();
}

// The keypad and the form are created with this window as argument but are held by shared
// pointers. Releasing them here comes before the QWidget destructor, which deletes any children
// still attached.
LoginWindow::~LoginWindow()
{
    m_branding.reset();
    m_actionController.reset();
    m_lostAndFound.reset();
    m_pinCode.reset();
    m_chooser.reset();
    m_loginController.reset();
}

void LoginWindow::startLogin()
{
    m_loginController->intialize();
    // The chooser, once installed, gives the window its size.
    centerScreen();
}

bool LoginWindow::isSilentMode() const { return m_loginController->isSilentMode(); }

bool LoginWindow::isSyncLine() const
{
    return m_branding && m_branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_SYNC;
}

void LoginWindow::slot_openChooseProfile()
{
    if (!m_chooser)
        return;
    // Opening the chooser again (a change of profile) must not wire it twice:
    // one click would open the profile twice.
    if (!m_chooserWired) {
        m_chooserWired = true;
        wireChooser();
    }
    m_chooser->setFocus(Qt::OtherFocusReason);
    m_chooser->activateWindow();
}

// Runs once, with m_chooser set. The chooser is known here only as a QWidget, so its signals and
// slots are connected by name: a name or signature that doesn't match gives a warning at run time,
// not a build error.
void LoginWindow::wireChooser()
{
    QWidget* chooser = m_chooser.data();
    connect(chooser, SIGNAL(signal_languageChanged()), this, SLOT(slot_localize()));
    connect(chooser, SIGNAL(signal_newProfile()), this, SIGNAL(signal_newProfile()));
    // An empty profile list is treated like a request for a new profile.
    connect(chooser, SIGNAL(signal_profileListEmpty()), this, SIGNAL(signal_newProfile()));
    connect(chooser, SIGNAL(signal_openProfile()), m_loginController.data(), SLOT(slot_openProfile()));
    connect(m_loginController.data(), SIGNAL(signal_profileOpenError()), chooser, SLOT(slot_profileOpenError()));
    connect(m_actionController.data(), SIGNAL(signal_profileDeleted()), chooser, SLOT(slot_profileDeletedUpdate()));

    if (isSyncLine()) {
        connect(chooser, SIGNAL(signal_quitApplication()), this, SLOT(slot_quitApplication()));
        connect(chooser, SIGNAL(signal_openPinCode()), this, SLOT(slot_openPinCode()));
        if (m_pinCode)
            connect(m_pinCode.data(), SIGNAL(signal_pinCode(QString)), chooser, SLOT(slot_clickedPinCode(QString)));
        connect(this, SIGNAL(signal_changeStateDirection(bool)), chooser, SLOT(slot_changeStateDirection(bool)));
        wireLostAndFound();
        setWidget(m_chooser, false);
        return;
    }
    // Off the sync line the frame's OK button opens the profile as well, through the same
    // controller slot as the chooser's own signal_openProfile.
    connect(this, &VlWindow::signal_clickOkButton, m_loginController.data(), &LoginController::slot_openProfile);
    connect(chooser, SIGNAL(signal_heightWanted(int)), this, SLOT(slot_fitChooser(int)));
    setOKCancelButton(OK_BUTTON);
    // The login that OK starts can fail, and the chooser is then told through
    // signal_profileOpenError.
    setCloseOnOKButton(false);
    setFooterVisible(false, false);
    translateButton(QLatin1String(kLoginKey), QString());
    setStyledButtonFrame(true);
    setWidget(m_chooser, false);
}

void LoginWindow::wireLostAndFound()
{
    m_lostAndFound = QSharedPointer<LostAndFoundWidget>::create(this);
    LostAndFoundWidget* form = m_lostAndFound.data();
    connect(m_chooser.data(), SIGNAL(signal_languageChanged()), form, SLOT(slot_localize()));
    connect(m_chooser.data(), SIGNAL(signal_openLostAndFound()), this, SLOT(slot_openLostAndFound()));
    connect(this, &LoginWindow::signal_LostAndFoundToLoad, form, &LostAndFoundWidget::on_loadButton_clicked);
    if (m_actionController) {
        using vl::core::IActionController;
        connect(m_actionController.data(), &IActionController::signal_loadLostAndFoundResult, form,
            &LostAndFoundWidget::slot_lostAndFoundLoaded);
        connect(m_actionController.data(), &IActionController::signal_saveLostAndFoundResult, form,
            &LostAndFoundWidget::slot_lostAndFoundSaved);
    }
}

void LoginWindow::slot_openLostAndFound()
{
    if (!m_lostAndFound)
        return;
    // The signal below runs its slots before returning, and one of them may destroy this window;
    // no member may be touched after that without this check.
    const QPointer<LoginWindow> self(this);
    slot_showPleaseWait(false);
    // The engine answers at once: the form is filled before anyone sees it.
    emit signal_LostAndFoundToLoad();
    if (!self)
        return;
    slot_hidePleaseWait();
    m_lostAndFound->centerInParentWindow();
    m_lostAndFound->exec();
}

// With a window 500 high and a chooser 400 high the frame takes 100, so on 1040 available rows the
// chooser gets at most 940.
void LoginWindow::slot_fitChooser(int wanted)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_chooser || !screen)
        return;
    // What the frame adds around the chooser, as it is laid out now.
    const int frame = height() - m_chooser->height();
    const QRect available = screen->availableGeometry();
    m_chooser->resize(m_chooser->width(), qMin(wanted, available.height() - frame));
    refitContent();
    // Grown past the bottom of the screen: moved up into it.
    const QRect placed = frameGeometry();
    // With rows 0 to 1039 available, a window 600 high at row 500 would end at 1099; its top goes
    // to 1039 - 600 + 1 = 440, so it moves up by 60. The qMax keeps the top edge on the screen
    // when the window is taller than the space.
    if (!available.contains(placed))
        move(pos() + QPoint(0, qMax(available.top(), available.bottom() - placed.height() + 1) - placed.top()));
}

void LoginWindow::slot_localize()
{
    slot_localizeVL();
    if (m_chooser && m_chooser->isVisible())
        translateButton(QLatin1String(kLoginKey), QString());
}

// Callers check m_pinCode first, as its size is read here. For a window at x 100, y 50 and 400
// wide, right() is 499 and the keypad goes to x 501, y 280.
QRect LoginWindow::keypadPlace() const
{
    const QRect window = geometry();
    return { window.right() + kKeypadGap, window.top() + kKeypadTop, m_pinCode->width(), m_pinCode->height() };
}

// Toggles the keypad and tells the chooser the new state: true once it is hidden, false once it is
// shown. It is placed first so that it appears in the right spot.
void LoginWindow::slot_openPinCode()
{
    if (!m_pinCode)
        return;
    m_pinCode->setGeometry(keypadPlace());
    if (m_pinCode->isVisible()) {
        m_pinCode->hide();
        emit signal_changeStateDirection(true);
    } else {
        m_pinCode->show();
        emit signal_changeStateDirection(false);
    }
}

void LoginWindow::moveEvent(QMoveEvent* event)
{
    VlWindow::moveEvent(event);
    // Move events can arrive when there is no keypad: on other lines, or before the constructor
    // has made it.
    if (m_pinCode)
        m_pinCode->move(keypadPlace().topLeft());
}

void LoginWindow::showEvent(QShowEvent* event)
{
    VlWindow::showEvent(event);
    // Each time the window is shown with its chooser, the keypad opens again, even if the user had
    // closed it, and the signal brings the chooser's state into line.
    if (m_chooser && m_chooser->isVisible()) {
        if (m_pinCode) {
            m_pinCode->setGeometry(keypadPlace());
            m_pinCode->show();
        }
        emit signal_changeStateDirection(false);
    }
}

void LoginWindow::hideEvent(QHideEvent* event)
{
    VlWindow::hideEvent(event);
    // Hidden without signal_changeStateDirection; showEvent() reports the state when the window
    // returns.
    if (m_pinCode)
        m_pinCode->hide();
}

} // namespace vl::view
