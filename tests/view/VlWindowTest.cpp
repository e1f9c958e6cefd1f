// The branded frame: fitting, button bar, message header, close requests,
// keys, dragging, and its please-wait overlay.

#include "ViewFixture.h"

#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/PushButton.h"
#include "view/shell/VlWindow.h"
#include "view/shell/WindowMover.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using vl::branding::IBranding;
using vl::view::VlWindow;

// A frame on a desktop of the test's height.
class FrameOnDesktop : public VlWindow
{
public:
    // The base constructor runs before m_desktopHeight is set, and a virtual call made from it
    // would not reach the override below. The tests therefore pass no content here and call
    // setWidget afterwards, when a fit can see the chosen height.
    FrameOnDesktop(int desktopHeight, DialogButton buttons, bool resizable)
        : VlWindow(nullptr, true, false, buttons, resizable)
        , m_desktopHeight(desktopHeight)
    {
    }

protected:
    // Replaces the real screen's height in the fitting, so both sides of the 768 pixel limit can
    // be tested on one screen.
    int getDesktopHeight() const override { return m_desktopHeight; }

private:
    int m_desktopHeight;
};

// Gives a plain widget of a known size in a shared pointer. A test that keeps no copy leaves the
// frame as the holder, while one that keeps a copy can look at the widget after the frame has let
// it go.
QSharedPointer<QWidget> contentOf(int width, int height)
{
    auto content = QSharedPointer<QWidget>::create();
    content->resize(width, height);
    return content;
}

// Searches the whole tree under the frame by object name, so renaming a widget in the form breaks
// these tests. It uses EXPECT because gtest's ASSERT macros return without a value and cannot
// stand in a function that returns one.
template <class Widget> Widget* child(const QWidget& frame, const char* name)
{
    auto* widget = frame.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class VlWindowTest : public vl::test::ViewTest
{
};

// The height is the content plus the parts shown: 300 + 45 + 21 = 366 without a bar, and 366 + 40
// = 406 with one. One pixel below 768 the header and footer go, which leaves 300 or 340. The width
// is 400 plus 4 for the two side lines.
TEST_F(VlWindowTest, FitsAroundItsContentByLineBarAndDesktopHeight)
{
    struct Case {
        const char* name;
        int buttons;
        int desktopHeight;
        int expectedHeight;
        bool headerAndFooter;
    };
    // A 400 x 300 content: header 45, footer 21, bar 40; a bar value
    // outside 0-3 leaves the form's bar, which the frame counts.
    const Case cases[] = {
        { "no bar, 768", 0, 768, 366, true },
        { "OK, 768", 1, 768, 406, true },
        { "Cancel, 768", 2, 768, 406, true },
        { "OK and Cancel, 768", 3, 768, 406, true },
        { "out of range, 768", 7, 768, 406, true },
        { "no bar, 767", 0, 767, 300, false },
        { "OK, 767", 1, 767, 340, false },
        { "Cancel, 767", 2, 767, 340, false },
        { "OK and Cancel, 767", 3, 767, 340, false },
        { "out of range, 767", 7, 767, 340, false },
    };
    for (const auto line : { IBranding::PRODUCT_LINE_BACKUP, IBranding::PRODUCT_LINE_SYNC }) {
        branding->line = line;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (line == IBranding::PRODUCT_LINE_BACKUP ? ", backup" : ", sync"));
            // Each case builds a new frame, because the product line and the button mode are given
            // before construction and nothing may carry over from the case before.
            FrameOnDesktop frame(c.desktopHeight, VlWindow::DialogButton(c.buttons), false);
            frame.setWidget(contentOf(400, 300));
            // The backup line hides the side lines, yet the width still counts them.
            const QSize expected(404, c.expectedHeight);
            // A frame that is not resizable is pinned by equal minimum and maximum sizes, so all
            // three must move together whenever the frame is fitted.
            EXPECT_EQ(frame.size(), expected);
            EXPECT_EQ(frame.minimumSize(), expected);
            EXPECT_EQ(frame.maximumSize(), expected);
            // The frame is never shown here, so isVisible would be false for all its children.
            // isHidden tells whether the part itself was hidden, whatever the state of its parent.
            EXPECT_EQ(!child<QFrame>(frame, "containerHeader")->isHidden(), c.headerAndFooter);
            EXPECT_EQ(!child<QFrame>(frame, "containerFooter")->isHidden(), c.headerAndFooter);
            EXPECT_EQ(child<QFrame>(frame, "lineLeft")->isHidden(), line == IBranding::PRODUCT_LINE_BACKUP);
        }
    }
}

// Being resizable changes the limits and not the first fit: the size is still 400 + 4 by 300 + 66
// + 40. The maximum stays at Qt's own default, which means no limit, and the minimum is a fixed
// 100 x 100 instead of the fitted size.
TEST_F(VlWindowTest, ResizableFrameIsFittedButStaysFree)
{
    FrameOnDesktop frame(1024, VlWindow::OK_CANCEL_BUTTON, true);
    frame.setWidget(contentOf(400, 300));
    EXPECT_EQ(frame.size(), QSize(404, 406));
    EXPECT_EQ(frame.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(frame.minimumSize(), QSize(100, 100));
}

TEST_F(VlWindowTest, RealDesktopOfTheTestsKeepsHeaderAndContentConstructorCountsNoBarOutOfRange)
{
    // The test screen is 1280 x 1024; the content-taking constructor sets
    // the bar flag only through setOKCancelButton.
    VlWindow frame(contentOf(400, 300), nullptr, true, false, VlWindow::DialogButton(9), false);
    // 300 + 45 + 21, without the 40 of the bar, although the next line finds the bar not hidden.
    // The same kind of value gives 406 in the first test, where the content arrives through
    // setWidget.
    EXPECT_EQ(frame.size(), QSize(404, 366));
    EXPECT_FALSE(child<QWidget>(frame, "frameOkCancelButtons")->isHidden());
}

// The second argument asks for the refit. Hiding the header without it keeps 366. Hiding the
// footer with it then takes off both parts, 366 - 45 - 21 = 300, so a refit counts what is hidden
// at that moment and not just the last change. Bringing the header back gives 345.
TEST_F(VlWindowTest, HeaderChangesRefitOnlyWhenAsked)
{
    FrameOnDesktop frame(1024, VlWindow::NO_BUTTON, false);
    frame.setWidget(contentOf(400, 300));
    frame.setHeaderVisible(false, false);
    EXPECT_EQ(frame.size(), QSize(404, 366));
    frame.setFooterVisible(false, true);
    EXPECT_EQ(frame.size(), QSize(404, 300));
    frame.setHeaderVisible(true, true);
    EXPECT_EQ(frame.size(), QSize(404, 345));
}

TEST_F(VlWindowTest, ReplacedContentLeavesTheFrameAndLivesWithItsHolder)
{
    FrameOnDesktop frame(1024, VlWindow::NO_BUTTON, false);
    // The test keeps its own pointer to the first content, so that content outlives its
    // replacement and can be examined. The second one is handed over without a copy.
    const auto first = contentOf(400, 300);
    frame.setWidget(first);
    frame.setWidget(contentOf(200, 100));
    EXPECT_EQ(frame.size(), QSize(204, 166));
    // Content that was replaced must be hidden and have no parent. If the frame stayed its parent,
    // the frame's destructor would delete a widget that the shared pointer also owns.
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->parent(), nullptr);
    // An empty pointer is accepted and leaves the fitted size as it was, 200 + 4 by 100 + 66.
    frame.setWidget({});
    EXPECT_EQ(frame.size(), QSize(204, 166));
}

// Modes 1 and 2 each show one button, 3 shows both, and 0 hides the whole bar. The buttons are
// checked apart from the bar because isHidden does not report a hidden parent.
TEST_F(VlWindowTest, ButtonBarFollowsItsMode)
{
    struct Case {
        int buttons;
        bool bar;
        bool ok;
        bool cancel;
    };
    const Case cases[] = {
        { 0, false, false, false },
        { 1, true, true, false },
        { 2, true, false, true },
        { 3, true, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        VlWindow frame(nullptr, true, false, VlWindow::DialogButton(c.buttons), false);
        EXPECT_EQ(!child<QWidget>(frame, "frameOkCancelButtons")->isHidden(), c.bar);
        EXPECT_EQ(!child<QPushButton>(frame, "okButton")->isHidden(), c.ok);
        EXPECT_EQ(!child<QPushButton>(frame, "rejectButton")->isHidden(), c.cancel);
        // A value outside 0-3 changes nothing.
        frame.setOKCancelButton(VlWindow::DialogButton(-1));
        EXPECT_EQ(!child<QPushButton>(frame, "okButton")->isHidden(), c.ok);
        EXPECT_EQ(!child<QPushButton>(frame, "rejectButton")->isHidden(), c.cancel);
    }
}

// translateButton takes text keys and not finished labels, so the expected words are those the
// keys resolve to in the test's texts. The window title is the product's name although nothing set
// one.
TEST_F(VlWindowTest, ButtonsAreLabelledFromTextKeys)
{
    VlWindow frame(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
    frame.translateButton(QStringLiteral("QT_SYNC_IHM_DIALOG_OK"), QStringLiteral("QT_SYNC_IHM_DIALOG_CANCEL"));
    EXPECT_EQ(child<QPushButton>(frame, "okButton")->text(), "OK");
    EXPECT_EQ(child<QPushButton>(frame, "rejectButton")->text(), "Cancel");
    EXPECT_EQ(frame.windowTitle(), "Velmora");
}

// Runs on the backup line, where the title label starts hidden, so the test also shows that
// choosing a message type brings it out. The product logo gives way for any type, even one out of
// range.
TEST_F(VlWindowTest, MessageHeaderShowsTypeIconAndTitle)
{
    struct Case {
        int type;
        QString iconStyle;
        QString title;
    };
    const Case cases[] = {
        { 0, "image: url(:/res/images/congrats.png)", "Advanced features" },
        { 1, "image: url(:/res/images/warning.png)", "Warning" },
        { 2, "image: url(:/res/images/error.png)", "Error" },
        // Outside 0-2: header styled, icon and title left as they were.
        { 3, "", "Velmora" },
    };
    useBackupLine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        VlWindow frame(nullptr, true, false, VlWindow::OK_BUTTON, false);
        EXPECT_TRUE(child<QLabel>(frame, "titleMessage")->isHidden());
        frame.setTypeTitleMessage(VlWindow::TypeMessage(c.type));
        EXPECT_EQ(child<QFrame>(frame, "productPopupLogo")->styleSheet(), "image: none");
        EXPECT_FALSE(child<QLabel>(frame, "titleMessage")->isHidden());
        EXPECT_TRUE(child<QLabel>(frame, "titleMessage")->styleSheet().contains("color: rgb(233, 71, 8)"));
        EXPECT_EQ(child<QFrame>(frame, "iconMessage")->styleSheet(), c.iconStyle);
        EXPECT_EQ(child<QLabel>(frame, "titleMessage")->text(), c.title);
    }
}

// A QLabel left to detect its format would take the b tags for markup and show bold text without
// them. A title may hold a name somebody typed, so label and window title must both keep the
// characters unchanged.
TEST_F(VlWindowTest, TitleIsShownAsTyped)
{
    VlWindow frame(nullptr, true, false, VlWindow::OK_BUTTON, false);
    const QString typed = QStringLiteral("R&D <b>plans</b>");
    frame.setTitle(typed);
    auto* title = child<QLabel>(frame, "titleMessage");
    EXPECT_EQ(title->text(), typed);
    EXPECT_TRUE(shownAsTyped(*title));
    EXPECT_EQ(frame.windowTitle(), typed);
}

TEST_F(VlWindowTest, BackupFrameHidesItsOwnTitleCloseButtonAndSideLines)
{
    // Sync has to come first: useBackupLine switches the branding for the rest of the test, and
    // nothing here switches it back. The branding is read as the frame is built, hence the new
    // frame in each pass.
    for (const bool backup : { false, true }) {
        SCOPED_TRACE(backup ? "backup" : "sync");
        if (backup)
            useBackupLine();
        VlWindow frame(nullptr, true, false, VlWindow::NO_BUTTON, false);
        EXPECT_EQ(child<QPushButton>(frame, "closeButton")->isHidden(), backup);
        EXPECT_EQ(child<QLabel>(frame, "titleMessage")->isHidden(), backup);
        EXPECT_EQ(child<QFrame>(frame, "lineRight")->isHidden(), backup);
        EXPECT_TRUE(child<QPushButton>(frame, "minimizeButton")->isHidden());
        // A frameless sync frame keeps the branding's flags; a backup frame
        // gets the system's frame with its buttons.
        if (backup)
            EXPECT_TRUE(frame.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        else
            EXPECT_EQ(frame.windowFlags(), branding->getWindowBorderPolicy());
    }
}

// Both ways of closing, the window system's and the frame's own button, only announce the request.
// close() returns false because the event was refused. Each request must give one signal, so the
// count goes from 1 to 2, and the dialog is never rejected on the way.
TEST_F(VlWindowTest, CloseRequestsKeepTheFrameOpenAndReportOnce)
{
    VlWindow frame(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
    frame.setWidget(contentOf(400, 300));
    frame.show();
    QSignalSpy closed(&frame, &VlWindow::signal_windowClosed);
    QSignalSpy rejected(&frame, &QDialog::rejected);

    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(closed.count(), 1);

    child<QPushButton>(frame, "closeButton")->click();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(rejected.count(), 0);
}

// A frame whose own close event ends it, and whose owner lets it go there.
class FrameReleasedOnClose : public VlWindow
{
public:
    using VlWindow::VlWindow;
    // Run from inside closeEvent, and free to delete the frame that holds it.
    std::function<void()> onClosed;

protected:
    // Accepts the event before calling out, since event and frame may both be out of reach once
    // onClosed returns. Nothing that uses the frame may be added after that call.
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        onClosed();
    }
};

TEST_F(VlWindowTest, FrameReleasedByItsCloseEventIsNotTouchedAfterwards)
{
    // Allocated with a plain new because the callback below does the deleting; a smart pointer or
    // a local frame would delete it a second time.
    auto* frame = new FrameReleasedOnClose(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
    frame->setWidget(contentOf(400, 300));
    frame->show();
    QPointer<VlWindow> watched(frame);
    frame->onClosed = [frame] { delete frame; };
    // The close button belongs to the frame, so it is destroyed during its own click. Any code of
    // the frame that runs after sending the close must first check that the frame still exists.
    // The QPointer turns null once the frame is gone.
    child<QPushButton>(*frame, "closeButton")->click();
    EXPECT_TRUE(watched.isNull());
}

// QDialog by itself rejects on Escape, so the frame has to swallow that key. The three counts are
// added up because none of the signals may come. Return acts as the OK button without the focus
// being put there.
TEST_F(VlWindowTest, EscapeIsInertAndReturnPressesOk)
{
    VlWindow frame(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
    frame.setCloseOnOKButton(false);
    frame.setWidget(contentOf(400, 300));
    frame.show();
    QSignalSpy closed(&frame, &VlWindow::signal_windowClosed);
    QSignalSpy rejected(&frame, &QDialog::rejected);
    QSignalSpy ok(&frame, &VlWindow::signal_clickOkButton);

    QTest::keyClick(&frame, Qt::Key_Escape);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(closed.count() + rejected.count() + ok.count(), 0);

    QTest::keyClick(&frame, Qt::Key_Return);
    EXPECT_EQ(ok.count(), 1);
    // Close on OK is off: OK only reports.
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(VlWindowTest, ExecAnswersOneForOkAndZeroForCancel)
{
    struct Case {
        const char* button;
        int result;
        const char* signal;
    };
    const Case cases[] = { { "okButton", 1, "ok" }, { "rejectButton", 0, "cancel" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        VlWindow frame(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
        frame.setWidget(contentOf(400, 300));
        QSignalSpy ok(&frame, &VlWindow::signal_clickOkButton);
        QSignalSpy cancel(&frame, &VlWindow::signal_clickCancelButton);
        QPushButton* button = child<QPushButton>(frame, c.button);
        // Queued with a zero delay, the click arrives only when exec has started its event loop. A
        // direct click before exec would find no loop to end.
        QTimer::singleShot(0, button, &QPushButton::click);
        EXPECT_EQ(frame.exec(), c.result);
        // The result also selects the signal: 1 goes with one OK and no Cancel, 0 with the
        // reverse, so an answer never reports both.
        EXPECT_EQ(ok.count(), c.result == 1 ? 1 : 0);
        EXPECT_EQ(cancel.count(), c.result == 1 ? 0 : 1);
    }
}

// With no OK or Cancel button and nobody connected to signal_windowClosed, a close that was merely
// announced would leave exec running for good. The frame must then reject itself. No spy is
// attached here, as a spy would count as a listener.
TEST_F(VlWindowTest, CloseButtonEndsAFrameThatHasNoOtherWayOut)
{
    VlWindow frame(nullptr, true, false, VlWindow::NO_BUTTON, false);
    frame.setWidget(contentOf(400, 300));
    QTimer::singleShot(0, child<QPushButton>(frame, "closeButton"), &QPushButton::click);
    // Should the close be lost, this ends the loop with a value the test refuses.
    QTimer::singleShot(120000, &frame, [&frame] { frame.done(42); });
    EXPECT_EQ(frame.exec(), QDialog::Rejected);
}

TEST_F(VlWindowTest, CloseButtonLeavesTheDecisionToWhoeverListens)
{
    VlWindow frame(nullptr, true, false, VlWindow::NO_BUTTON, false);
    frame.setWidget(contentOf(400, 300));
    frame.show();
    // The spy connects to the signal and so plays the listener. That connection is what differs
    // from the test before, and it is enough to keep the frame open.
    QSignalSpy closed(&frame, &VlWindow::signal_windowClosed);
    child<QPushButton>(frame, "closeButton")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(VlWindowTest, CentresOnTheScreenAndOverItsParent)
{
    QWidget parent;
    // The odd width and height pin the rounding: 955 / 2 gives 477 and 591 / 2 gives 295. With a
    // frame of 400 x 300 the corner lands at 100 + 477 - 200 = 377 and 50 + 295 - 150 = 195.
    parent.setGeometry(100, 50, 955, 591);
    VlWindow frame(&parent, true, false, VlWindow::NO_BUTTON, false);
    frame.setWidget(contentOf(396, 234));
    ASSERT_EQ(frame.size(), QSize(400, 300));
    frame.centerInParentWindow();
    EXPECT_EQ(frame.pos(), QPoint(100 + 477 - 200, 50 + 295 - 150));
    frame.centerScreen();
    EXPECT_EQ(frame.pos(), QPoint(640 - 200, 512 - 150));

    // Without a parent there is nothing to centre on, and the frame must stay where it was instead
    // of jumping to the screen's corner or centre.
    VlWindow orphan(nullptr, true, false, VlWindow::NO_BUTTON, false);
    orphan.move(7, 9);
    orphan.centerInParentWindow();
    EXPECT_EQ(orphan.pos(), QPoint(7, 9));
}

TEST_F(VlWindowTest, OverlayIsCentredOverTheFrameAndReleasedWithIt)
{
    // Held by pointer so the test can destroy the frame early and then look at the overlay.
    auto frame = std::make_unique<VlWindow>(nullptr, true, false, VlWindow::OK_CANCEL_BUTTON, false);
    frame->setWidget(contentOf(996, 600));
    frame->move(10, 20);
    frame->slot_showPleaseWait(true);
    const auto overlays = topLevels<vl::view::PleaseWaitDialog>();
    ASSERT_EQ(overlays.size(), 1);
    // The overlay is a window of its own, found among the top level widgets. Hiding it keeps the
    // object, and only the end of the frame releases it, which the QPointer shows by turning null.
    const QPointer<vl::view::PleaseWaitDialog> overlay = overlays.first();
    EXPECT_TRUE(overlay->isVisible());
    // The sync picture is 405 x 235; the frame 1000 x 706.
    EXPECT_EQ(overlay->pos(), QPoint(10 + 500 - 202, 20 + 353 - 117));
    EXPECT_FALSE(child<QPushButton>(*overlay, "stopButton")->isHidden());
    frame->slot_hidePleaseWait();
    EXPECT_FALSE(overlay->isVisible());
    frame.reset();
    EXPECT_TRUE(overlay.isNull());
}

TEST(WindowMover, DragsByTheDecorationWithTheLeftButtonOnly)
{
    // Local and global position are the same point, and the buttons held equal the button given.
    // The moves below therefore carry no button at all, so the mover has to remember the drag from
    // the press.
    const auto mouse = [](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        return QMouseEvent(type, QPointF(at), QPointF(at), button, button, Qt::NoModifier);
    };
    struct Case {
        const char* name;
        Qt::MouseButton pressButton;
        QPoint press;
        bool drags;
    };
    // The decoration is 200 x 45, so (199, 44) is its last pixel and y = 45 is already outside.
    const Case cases[] = {
        { "left inside", Qt::LeftButton, { 10, 10 }, true },
        { "left on the far edge", Qt::LeftButton, { 199, 44 }, true },
        { "left below", Qt::LeftButton, { 10, 45 }, false },
        { "right inside", Qt::RightButton, { 10, 10 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QWidget decoration(&window);
        decoration.setGeometry(0, 0, 200, 45);
        window.move(100, 100);
        vl::view::WindowMover mover(&window, &decoration);

        auto press = mouse(QEvent::MouseButtonPress, c.press, c.pressButton);
        mover.mousePressEvent(&press);
        auto move = mouse(QEvent::MouseMove, c.press + QPoint(20, 15), Qt::NoButton);
        mover.mouseMoveEvent(&move);
        EXPECT_EQ(window.pos(), c.drags ? QPoint(120, 115) : QPoint(100, 100));

        // A right release does not end a left drag; the left release does.
        auto rightRelease = mouse(QEvent::MouseButtonRelease, c.press, Qt::RightButton);
        mover.mouseReleaseEvent(&rightRelease);
        // Sending the same move again shifts the window by another (20, 15), from (120, 115) to
        // (140, 130). The mover adds the distance between move and press to the window's present
        // position, since a local position is measured from a window that has already moved.
        mover.mouseMoveEvent(&move);
        EXPECT_EQ(window.pos(), c.drags ? QPoint(140, 130) : QPoint(100, 100));
        auto leftRelease = mouse(QEvent::MouseButtonRelease, c.press, Qt::LeftButton);
        mover.mouseReleaseEvent(&leftRelease);
        mover.mouseMoveEvent(&move);
        EXPECT_EQ(window.pos(), c.drags ? QPoint(140, 130) : QPoint(100, 100));
    }
}

// At a desktop height of 700 the header is hidden, yet a press at y = 30, within the 45 pixels it
// would take, still starts a drag. The events go straight to the frame, and the move of (10, 10)
// takes it from (50, 60) to (60, 70).
TEST_F(VlWindowTest, HiddenHeaderStillDragsTheFrame)
{
    FrameOnDesktop frame(700, VlWindow::NO_BUTTON, false);
    frame.setWidget(contentOf(400, 300));
    ASSERT_TRUE(child<QFrame>(frame, "containerHeader")->isHidden());
    frame.move(50, 60);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 30), QPointF(5, 30), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&frame, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 40), QPointF(15, 40), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&frame, &move);
    EXPECT_EQ(frame.pos(), QPoint(60, 70));
}

// QWidget passes a double click on as another press by default, and the release after it would
// then count as a second click. The button has to stop that: the single click gives the one
// clicked, and the double click gives only its own signal.
TEST(PushButton, DoubleClickReportsOnceAndDoesNotPressAgain)
{
    vl::view::widget::PushButton button(QStringLiteral("profile"));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QSignalSpy doubleClicked(&button, &vl::view::widget::PushButton::signal_doubleclicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(doubleClicked.count(), 1);
}

} // namespace
