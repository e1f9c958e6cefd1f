// The setup-dialog base: window flags by line, Escape, close requests,
// dragging without a mover, and its overlay.

#include "ViewFixture.h"

#include "view/shell/AbstractSetupDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/WindowMover.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::view::AbstractSetupDialog;

// The least wizard: every page slot does nothing.
class Wizard : public AbstractSetupDialog
{
public:
    Wizard()
        : AbstractSetupDialog(false, nullptr)
    {
    }
    // Puts a mover into the base class's member, which the wizard leaves unset otherwise; the base
    // passes its mouse events on to it. The header must live as long as it is dragged by.
    void useMover(QWidget* header) { m_windowMover = QSharedPointer<vl::view::WindowMover>::create(this, header); }

    void slot_quitApplication() override {}
    void slot_setNewlanguage(int) override {}
    void slot_openLostAndFound() override {}
    void slot_loadEmailOptions() override {}
    void slot_loadFileOptions() override {}
    void slot_changeWidget(vl::view::setupState_t) override {}
    void slot_changeStep(vl::view::setupStep_t) override {}
    void slot_enableNext(bool) override {}
    void slot_enableBack(bool) override {}
    void slot_showNext(bool) override {}
    void slot_showBack(bool) override {}
    void slot_localize() override {}
    void createStepIndicator(QStringList) override {}
};

class AbstractSetupDialogTest : public vl::test::ViewTest
{
};

TEST_F(AbstractSetupDialogTest, WindowFlagsComeFromTheBrandingWithoutMaximiseOnTheBackupLine)
{
    const Qt::WindowFlags offered = Qt::Window | Qt::FramelessWindowHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowMinimizeButtonHint;
    // Set before the wizards are made, because the flags are checked straight after construction.
    // The first wizard gets them unchanged.
    branding->windowPolicy = offered;
    {
        Wizard sync;
        EXPECT_EQ(sync.windowFlags(), offered);
    }
    branding->line = vl::branding::IBranding::PRODUCT_LINE_BACKUP;
    Wizard backup;
    EXPECT_FALSE(backup.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Dropping the maximise button goes along with the customise hint, which tells Qt to use the
    // window hints as given instead of its defaults. The minimise button has to survive this.
    EXPECT_TRUE(backup.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(backup.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST_F(AbstractSetupDialogTest, EscapeIsInertAndEveryCloseIsReportedOnce)
{
    Wizard wizard;
    wizard.show();
    QSignalSpy closed(&wizard, &AbstractSetupDialog::signal_windowClosed);
    QSignalSpy rejected(&wizard, &QDialog::rejected);
    // A plain QDialog would reject itself on Escape. Here neither that signal nor the close signal
    // may come, and the window stays open.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(closed.count() + rejected.count(), 0);

    for (int request = 1; request <= 2; ++request) {
        // close() returns false because the close event is refused: the wizard only reports the
        // request and leaves the decision to its listener. The second round shows that a later
        // request is reported again, once.
        EXPECT_FALSE(wizard.close());
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(closed.count(), request);
    }
}

TEST_F(AbstractSetupDialogTest, MouseWithoutMoverIsIgnoredAndWithOneDrags)
{
    Wizard wizard;
    wizard.resize(600, 400);
    wizard.move(40, 30);
    QWidget header(&wizard);
    header.setGeometry(0, 0, 600, 50);
    // Sends press, move and release straight to the wizard, which handles them before sendEvent
    // returns. The pointer travels from (10, 10) to (30, 20), that is 20 to the right and 10 down.
    const auto drag = [&wizard] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&wizard, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), QPointF(30, 20), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(&wizard, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 20), QPointF(30, 20), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&wizard, &release);
    };
    // Without a mover the same drag must neither move the window nor crash on the unset pointer.
    drag();
    EXPECT_EQ(wizard.pos(), QPoint(40, 30));
    wizard.useMover(&header);
    drag();
    // The start (40, 30) plus the way of the pointer (20, 10).
    EXPECT_EQ(wizard.pos(), QPoint(60, 40));
}

TEST_F(AbstractSetupDialogTest, OverlayShowsWithoutStopByDefaultAndGoesWithTheWizard)
{
    // Held by a unique_ptr so that the wizard can be destroyed in the middle of the test.
    auto wizard = std::make_unique<Wizard>();
    wizard->setGeometry(100, 100, 805, 435);
    wizard->slot_showPleaseWait();
    const auto overlays = topLevels<vl::view::PleaseWaitDialog>();
    ASSERT_EQ(overlays.size(), 1);
    // A QPointer turns null when its object is deleted, which is how the last check sees that the
    // overlay went with the wizard. Hiding alone keeps the object.
    const QPointer<vl::view::PleaseWaitDialog> overlay = overlays.first();
    EXPECT_TRUE(overlay->isVisible());
    // The overlay sits around the wizard's middle. Half of 805 and 435, rounded down, is 402 and
    // 217, which gives the position (300, 200).
    EXPECT_EQ(overlay->pos(), QPoint(100 + 402 - 202, 100 + 217 - 117));
    EXPECT_FALSE(overlay->findChild<QPushButton*>(QStringLiteral("stopButton"))->isVisible());
    wizard->slot_hidePleaseWait();
    EXPECT_FALSE(overlay->isVisible());
    wizard.reset();
    EXPECT_TRUE(overlay.isNull());
}

} // namespace
