// The please-wait overlay: its picture, centring, Stop button, keys and texts.

#include "ViewFixture.h"

#include "view/shell/PleaseWaitDialog.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using vl::view::PleaseWaitDialog;

class PleaseWaitDialogTest : public vl::test::ViewTest
{
protected:
    // A please-wait picture of the test's size.
    void usePicture(int width, int height)
    {
        ASSERT_TRUE(m_folder.isValid());
        QPixmap picture(width, height);
        picture.fill(Qt::darkGray);
        const QString path = m_folder.filePath(QStringLiteral("wait.png"));
        ASSERT_TRUE(picture.save(path));
        branding->pleaseWait = path;
    }

    static QPushButton* stopButton(const PleaseWaitDialog& overlay)
    {
        return overlay.findChild<QPushButton*>(QStringLiteral("stopButton"));
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(PleaseWaitDialogTest, TakesItsSizeFromThePictureAndCentresOverTheSource)
{
    usePicture(400, 250);
    PleaseWaitDialog overlay(nullptr);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.size(), QSize(400, 250));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(overlay.windowModality(), Qt::ApplicationModal);
    auto* text = overlay.findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry(), QRect(0, 15, 400, 50));
    EXPECT_EQ(text->text(), "Please wait...");

    // No source yet: shown where it stands.
    overlay.move(3, 4);
    overlay.showPleaseWait(false);
    EXPECT_EQ(overlay.pos(), QPoint(3, 4));
    overlay.hide();

    QWidget source;
    source.setGeometry(100, 50, 955, 591);
    overlay.setParentGeometry(&source);
    overlay.showPleaseWait(false);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.pos(), QPoint(377, 220));
}

TEST_F(PleaseWaitDialogTest, StopButtonShowsOnRequestAndReportsEachClick)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy clicked(&overlay, &PleaseWaitDialog::signal_buttonClicked);
    ASSERT_NE(stopButton(overlay), nullptr);
    EXPECT_EQ(stopButton(overlay)->geometry(), QRect(330, 205, 75, 30));
    EXPECT_EQ(stopButton(overlay)->text(), "Stop");

    overlay.showPleaseWait(true);
    EXPECT_TRUE(stopButton(overlay)->isVisible());
    QTest::mouseClick(stopButton(overlay), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(overlay.isVisible());

    overlay.showPleaseWait(false);
    EXPECT_FALSE(stopButton(overlay)->isVisible());
}

TEST_F(PleaseWaitDialogTest, EscapeNeitherHidesNorReports)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy clicked(&overlay, &PleaseWaitDialog::signal_buttonClicked);
    overlay.showPleaseWait(true);
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(PleaseWaitDialogTest, LocalizeRenewsBothTextsAndTellsItsChildren)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy changed(&overlay, &PleaseWaitDialog::signal_languageChanged);
    setText("QT_SYNC_IHM_PLEASE_WAIT_GENERAL", QStringLiteral("Bitte warten..."));
    setText("QT_SYNC_IHM_DIALOG_STOP", QStringLiteral("Anhalten"));
    overlay.slot_localize();
    EXPECT_EQ(overlay.findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"))->text(), "Bitte warten...");
    EXPECT_EQ(stopButton(overlay)->text(), "Anhalten");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PleaseWaitDialogTest, EngineTextIsShownAsItIs)
{
    const QString typed = QStringLiteral("<b>Wait</b> for R&D <img src=x>");
    setText("QT_SYNC_IHM_PLEASE_WAIT_GENERAL", typed);
    PleaseWaitDialog overlay(nullptr);
    for (const bool relocalized : { false, true }) {
        SCOPED_TRACE(relocalized);
        if (relocalized)
            overlay.slot_localize();
        auto* label = overlay.findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), typed);
        EXPECT_TRUE(shownAsTyped(*label));
    }
}

TEST_F(PleaseWaitDialogTest, MissingPictureGivesAnEmptyOverlayWithoutFailing)
{
    branding->pleaseWait = QStringLiteral(":/res/images/no-such-picture.png");
    PleaseWaitDialog overlay(nullptr);
    EXPECT_EQ(overlay.size(), QSize(0, 0));
    QWidget source;
    source.setGeometry(0, 0, 200, 100);
    overlay.setParentGeometry(&source);
    overlay.showPleaseWait(false);
    EXPECT_EQ(overlay.pos(), QPoint(100, 50));
}

} // namespace
