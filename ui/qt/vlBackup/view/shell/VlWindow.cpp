/*
 * Frames a content widget with a header, side lines, a footer and an OK/Cancel bar, and keeps the
 * window's size in step with the parts that are shown. The constructors run init() first, since
 * the other methods need the form it sets up; setWidget() then takes the content and resizeMe()
 * adds up the size. Close requests from the frame's button and from the window system meet in
 * slot_quitApplication(), which tells listeners and ends the dialog itself if nothing else can.
 * Mouse events go to a WindowMover, which is given the header as its handle.
 */
#include "view/shell/VlWindow.h"

#include "ui_VlWindow.h"

#include "core/BrandingSingleton.h"
#include "engine/AppActionController.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/WindowMover.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QScreen>

namespace vl::view {

namespace {

constexpr int kShortDesktopHeight = 768;
// Added once to the width, for both side lines together.
constexpr int kBorderWidth = 4;

QString translate(const QString& key) { return vl::core::AppActionController::getInstance()->translate(key); }

} // namespace

// The unnamed flag is ignored. With no content yet, resizeMe() does nothing, so the frame is not
// fitted until setWidget() is called.
VlWindow::VlWindow(QWidget* parent, bool, bool minimize, DialogButton buttons, bool resizable)
    : QDialog(parent, Qt::WindowFlags())
    , m_resizable(resizable)
{
    init();
    setShowMinimizeButtons(minimize);
    setOKCancelButton(buttons);
    m_buttonBarShown = buttons != NO_BUTTON;
}

VlWindow::VlWindow(QSharedPointer<QWidget> content, QWidget* parent, bool, bool minimize, DialogButton buttons,
    bool resizable)
    : QDialog(parent, Qt::WindowFlags())
    , m_resizable(resizable)
{
    init();
    setShowMinimizeButtons(minimize);
    // The buttons are settled before the content goes in: setWidget() ends in resizeMe(), which
    // counts the bar's height only if m_buttonBarShown is set.
    setOKCancelButton(buttons);
    setWidget(std::move(content), false);
}

VlWindow::~VlWindow()
{
    // This frees only the struct of pointers. The widgets themselves are Qt children of the frame
    // and are deleted later, by the QWidget base.
    m_ui.reset();
    m_windowMover.reset();
    // The content is a Qt child of "middle"; take it out so that a holder
    // elsewhere keeps a live widget and only the last reference deletes it.
    if (m_content)
        m_content->setParent(nullptr);
    m_content.reset();
    m_pleaseWait.reset();
}

void VlWindow::init()
{
    m_ui = std::make_unique<Ui::VlWindow>();
    m_ui->setupUi(this);
    m_windowMover = QSharedPointer<WindowMover>::create(this, m_ui->containerHeader);
    m_middleLayout = m_ui->middle->layout();

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    if (branding) {
        setWindowFlags(branding->getWindowBorderPolicy());
        setWindowIcon(QIcon(branding->getSysTrayIcon()));
    }
    // Customised decorations with buttons make Qt drop the frameless hint on
    // X11 and Wayland: a frameless frame keeps the branding's flags as they are.
    if (!windowFlags().testFlag(Qt::FramelessWindowHint))
        setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    connect(m_ui->okButton, &QPushButton::clicked, this, &VlWindow::slot_clickOkButton);
    connect(m_ui->rejectButton, &QPushButton::clicked, this, &VlWindow::slot_clickCancelButton);
    // The slot is virtual, so the button runs a subclass's override, such as SyncLogDialog's.
    connect(m_ui->closeButton, &QPushButton::clicked, this, &VlWindow::slot_quitApplication);

    setTitle(translate(QStringLiteral("PRODUCTNAME")));
    setSizeGripEnabled(false);

    if (branding && branding->getProductLine() == vl::branding::IBranding::PRODUCT_LINE_BACKUP) {
        // Backup frames get the system's window frame; their own title, close
        // button and side lines would double it.
        setCloseButtonVisible(false);
        setLeftRightBorderVisible(false, false);
        setShowTitle(false);
    }
    m_headerShown = true;
    m_footerShown = true;
    m_bordersShown = true;
    m_closeOnOk = true;
}

void VlWindow::setWidget(QSharedPointer<QWidget> content, bool)
{
    // A null content is refused, and whatever the frame holds stays in place.
    if (!content)
        return;
    // The size the content comes with is the one the frame fits around; once
    // in the layout, the layout sizes it.
    m_contentSize = content->size();
    if (m_content) {
        m_middleLayout->removeWidget(m_content.data());
        m_content->hide();
        // What the frame no longer holds is no longer its Qt child either.
        if (m_content != content)
            m_content->setParent(nullptr);
    }
    // This drops the frame's share of the old content, which is deleted here if nobody else holds
    // it. Setting the same widget again is fine: it was only taken out of the layout and goes back
    // in below.
    m_content = std::move(content);
    // The cast relies on "middle" having a box layout in the form. Index 0 puts the content before
    // anything else in that layout.
    static_cast<QBoxLayout*>(m_middleLayout)->insertWidget(0, m_content.data(), 0, Qt::Alignment());
    m_content->show();

    // A desktop 720 high loses header and footer, one of exactly 768 keeps them. With no screen
    // the height is 0, which counts as short. Both calls skip the refit because resizeMe() follows
    // once for all.
    if (getDesktopHeight() < kShortDesktopHeight) {
        setHeaderVisible(false, false);
        setFooterVisible(false, false);
    }
    resizeMe();
}

void VlWindow::resizeMe()
{
    if (!m_content)
        return;
    // The flags are asked instead of isVisible(), which is false for child widgets until the frame
    // itself is on screen. Content of 600 by 400 with borders, a header of 30, a footer of 20 and
    // no button bar gives 604 by 450.
    const int width = m_contentSize.width() + (m_bordersShown ? kBorderWidth : 0);
    const int height = m_contentSize.height() + (m_headerShown ? m_ui->containerHeader->height() : 0)
        + (m_footerShown ? m_ui->containerFooter->height() : 0)
        + (m_buttonBarShown ? m_ui->frameOkCancelButtons->height() : 0);
    // A pinned frame must be free to shrink as well as to grow.
    if (!m_resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    resize(width, height);
    // A hidden header keeps its band: the top of the frame still drags it.
    m_ui->containerHeader->setGeometry(0, 0, width, m_ui->containerHeader->height());
    m_windowMover->updateDecorationRect();
    if (!m_resizable) {
        // Equal maximum and minimum sizes pin the frame, so the user cannot drag it to another
        // size.
        setMaximumSize(width, height);
        setMinimumSize(width, height);
    }
}

void VlWindow::refitContent()
{
    if (!m_content)
        return;
    // Takes the content's present size as the new basis; resizeMe() alone would go on using the
    // size remembered from before.
    m_contentSize = m_content->size();
    resizeMe();
}

int VlWindow::getDesktopHeight() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens of the desktop: two screens 1080 high, one above the
    // other, count as 2160.
    return screen ? screen->virtualGeometry().height() : 0;
}

void VlWindow::setTitle(const QString& title)
{
    // Titles are engine text or names a person typed: shown as they are.
    m_ui->titleMessage->setTextFormat(Qt::PlainText);
    m_ui->titleMessage->setText(title);
    setWindowTitle(title);
}

void VlWindow::setShowTitle(bool show) { m_ui->titleMessage->setVisible(show); }

void VlWindow::setCloseButtonVisible(bool visible) { m_ui->closeButton->setVisible(visible); }

void VlWindow::setShowMinimizeButtons(bool show) { m_ui->minimizeButton->setVisible(show); }

void VlWindow::setTypeTitleMessage(TypeMessage type)
{
    m_ui->productPopupLogo->setStyleSheet(QStringLiteral("image: none"));
    m_ui->titleMessage->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: bold; color: rgb(233, 71, 8);"));
    // Brings the title back where init() has hidden it for the backup product line.
    setShowTitle(true);

    // The message type is the index into this table, so the rows must stay in the order of the
    // TypeMessage values.
    const struct {
        const char* picture;
        const char* titleKey;
    } headers[] = {
        { "congrats.png", "QT_BACKUP_BCKP_SETTINGS_PANEL_TRY_VELMORA_ADVANCED_FEATURES" },
        { "warning.png", "QT_BACKUP_BCKP_EVENTLOGGER_WARNING_LEVEL" },
        { "error.png", "QT_SYNC_OB_ERR" },
    };
    // A type outside the table stops here: the logo is gone and the title restyled, but picture
    // and title text stay as they were.
    if (type < SUCCESS_MESSAGE || type > ERROR_MESSAGE)
        return;
    const auto& header = headers[type];
    m_ui->iconMessage->setStyleSheet(QStringLiteral("image: url(:/res/images/%1)").arg(QLatin1String(header.picture)));
    setTitle(translate(QLatin1String(header.titleKey)));
}

// With refit false the part changes but the window keeps its size until the next resizeMe(), which
// lets a caller change several parts and fit once. The two methods below work the same way.
void VlWindow::setHeaderVisible(bool visible, bool refit)
{
    m_ui->containerHeader->setVisible(visible);
    m_headerShown = visible;
    if (refit)
        resizeMe();
}

void VlWindow::setLeftRightBorderVisible(bool visible, bool refit)
{
    m_ui->lineLeft->setVisible(visible);
    m_ui->lineRight->setVisible(visible);
    m_bordersShown = visible;
    if (refit)
        resizeMe();
}

void VlWindow::setFooterVisible(bool visible, bool refit)
{
    m_ui->containerFooter->setVisible(visible);
    m_footerShown = visible;
    if (refit)
        resizeMe();
}

void VlWindow::setOKCancelButton(DialogButton buttons)
{
    // A value outside the enum changes nothing. A valid one does not refit the frame: after
    // setWidget(), the new bar height counts from the next resizeMe().
    if (buttons < NO_BUTTON || buttons > OK_CANCEL_BUTTON)
        return;
    const bool ok = buttons == OK_BUTTON || buttons == OK_CANCEL_BUTTON;
    const bool cancel = buttons == CANCEL_BUTTON || buttons == OK_CANCEL_BUTTON;
    m_buttonBarShown = buttons != NO_BUTTON;
    m_ui->frameOkCancelButtons->setVisible(m_buttonBarShown);
    m_ui->okButton->setVisible(ok);
    m_ui->rejectButton->setVisible(cancel);
}

void VlWindow::translateButton(const QString& okKey, const QString& cancelKey)
{
    m_ui->okButton->setText(translate(okKey));
    m_ui->rejectButton->setText(translate(cancelKey));
}

// This also bears on the close button: an OK button that does not close is no way out for
// hasWayOut().
void VlWindow::setCloseOnOKButton(bool close) { m_closeOnOk = close; }

void VlWindow::activateOkButton(bool enabled) { m_ui->okButton->setEnabled(enabled); }

void VlWindow::setStyledButtonFrame(bool styled)
{
    // False leaves the present style alone; it does not take an earlier styling back.
    if (!styled)
        return;
    m_ui->frameOkCancelButtons->setStyleSheet(QStringLiteral(
        "height: 40px; background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgb(50, 50, 50), "
        "stop:1 rgb(77,77,77));        border:none;"));
    const QString button = QStringLiteral(
        "width: 70px; height: 25px; border: 1px; border-radius: 5px; font: \"Arial\" 12pt; border-color: rgb(82, 166, "
        "198); background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(167, 230, 248, 255), "
        "stop:0.495 rgba(132, 204, 227, 255), stop:0.505 rgba(105, 191, 219, 255), stop:1 rgba(57, 158, 195, 255)); "
        "color: rgb(250, 250, 250);");
    m_ui->rejectButton->setStyleSheet(button);
    m_ui->okButton->setStyleSheet(button);
}

void VlWindow::slot_clickOkButton()
{
    emit signal_clickOkButton();
    // Read after the signal, so a directly connected listener can still call setCloseOnOKButton()
    // to decide whether this click closes the frame.
    if (m_closeOnOk)
        accept();
}

void VlWindow::slot_clickCancelButton()
{
    emit signal_clickCancelButton();
    reject();
}

void VlWindow::slot_quitApplication()
{
    // The close() below sends a close event that comes back here: one
    // request, one signal.
    if (m_closeRequestUnderWay)
        return;
    m_closeRequestUnderWay = true;
    const QPointer<VlWindow> self(this);
    // Asked before the signal, because a listener may disconnect, change the buttons or release
    // the frame.
    const bool wayOut = hasWayOut();
    emit signal_windowClosed();
    if (!self)
        return;
    // With this class's closeEvent() the event is refused and the window stays open; a subclass
    // that accepts it closes here.
    close();
    // A subclass's close event may end the frame and its owner release it.
    if (!self)
        return;
    // Cleared only after close() has returned, or the nested call from closeEvent() would emit the
    // signal a second time.
    m_closeRequestUnderWay = false;
    // Nobody decides and no button ends the frame: the close button must.
    if (!wayOut)
        reject();
}

bool VlWindow::hasWayOut() const
{
    // isHidden() tells whether the button itself was hidden, so the answer also holds while the
    // frame is off screen. It does not see a hidden bar around the button, hence the separate test
    // of the bar below.
    const bool okEnds = m_closeOnOk && !m_ui->okButton->isHidden();
    const bool cancelEnds = !m_ui->rejectButton->isHidden();
    const bool barOffersEnd = !m_ui->frameOkCancelButtons->isHidden() && (okEnds || cancelEnds);
    // One listener is enough, whatever it does with the signal. With a lone OK button that does
    // not close and no listener, the result is false and slot_quitApplication() calls reject().
    return barOffersEnd || isSignalConnected(QMetaMethod::fromSignal(&VlWindow::signal_windowClosed));
}

void VlWindow::closeEvent(QCloseEvent* event)
{
    // Refused first, so that a close from the window system takes the same path as the frame's own
    // close button.
    event->ignore();
    slot_quitApplication();
}

void VlWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would call reject() on Escape and end the frame without signal_windowClosed or
    // signal_clickCancelButton.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void VlWindow::slot_showPleaseWait(bool pWithStopActionButton)
{
    // Most frames never wait: the overlay is made when first shown, in the
    // language of the moment.
    if (!m_pleaseWait)
        m_pleaseWait = QSharedPointer<PleaseWaitDialog>::create(nullptr);
    // Passed again at each show: the overlay is kept between waits, and the frame may have moved
    // or changed size since.
    m_pleaseWait->setParentGeometry(this);
    m_pleaseWait->showPleaseWait(pWithStopActionButton);
}

void VlWindow::slot_hidePleaseWait()
{
    if (m_pleaseWait)
        m_pleaseWait->hide();
}

void VlWindow::slot_localizeVL()
{
    // Only the overlay is translated anew; title and button texts stay as setTitle() and
    // translateButton() last set them.
    if (m_pleaseWait)
        m_pleaseWait->slot_localize();
}

void VlWindow::centerScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move(available.width() / 2 - width() / 2, available.height() / 2 - height() / 2);
}

void VlWindow::centerInParentWindow()
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    // For a maximised parent this is the place it would be restored to, not the one it fills now.
    // A parent at (100, 50) of 800 by 600 puts a frame of 400 by 300 at (300, 200).
    const QRect geometry = parent->normalGeometry();
    move(geometry.x() + geometry.width() / 2 - width() / 2, geometry.y() + geometry.height() / 2 - height() / 2);
}

// The three mouse handlers pass everything to the mover and do not call QDialog's own.
void VlWindow::mousePressEvent(QMouseEvent* event) { m_windowMover->mousePressEvent(event); }

void VlWindow::mouseReleaseEvent(QMouseEvent* event) { m_windowMover->mouseReleaseEvent(event); }

void VlWindow::mouseMoveEvent(QMouseEvent* event) { m_windowMover->mouseMoveEvent(event); }

} // namespace vl::view
