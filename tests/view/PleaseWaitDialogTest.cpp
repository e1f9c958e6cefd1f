// The please-wait overlay: its picture, centring, Stop button, keys and texts,
// and its text legible on each branding's picture.

#include "ViewFixture.h"

#include "core/BrisaulBranding.h"
#include "core/DudodoZudevBranding.h"
#include "core/OmbrixBranding.h"
#include "core/TovenkBranding.h"
#include "core/VadidoVurerBranding.h"
#include "core/VelmoraBackupBranding.h"
#include "core/VelmoraSyncBranding.h"
#include "core/ZudiraDuriraBranding.h"
#include "view/shell/PleaseWaitDialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using vl::view::PleaseWaitDialog;

// The overlay has its size as soon as it is constructed, so each test sets its branding picture or
// engine texts before building one, unless it is testing a later change. The temporary folder
// belongs to the fixture, so the picture file lasts as long as the test that uses it.
class PleaseWaitDialogTest : public vl::test::ViewTest
{
protected:
    // A please-wait picture of the test's size.
    void usePicture(int width, int height)
    {
        // The ASSERT macros return from the function they stand in, so this helper has to return
        // void.
        ASSERT_TRUE(m_folder.isValid());
        QPixmap picture(width, height);
        picture.fill(Qt::darkGray);
        const QString path = m_folder.filePath(QStringLiteral("wait.png"));
        ASSERT_TRUE(picture.save(path));
        // Only overlays built after this assignment take the new picture.
        branding->pleaseWait = path;
    }

    // Looks the button up by object name, which gives null if there is no such child.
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
    // The size is already the picture's before the overlay is first shown.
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
    // Without a source there is nothing to centre over, so the earlier move must survive the show.
    EXPECT_EQ(overlay.pos(), QPoint(3, 4));
    overlay.hide();

    QWidget source;
    source.setGeometry(100, 50, 955, 591);
    overlay.setParentGeometry(&source);
    overlay.showPleaseWait(false);
    EXPECT_TRUE(overlay.isVisible());
    // Source centre minus half the picture, with halves truncated: 100 + 477 - 200 = 377 across
    // and 50 + 295 - 125 = 220 down.
    EXPECT_EQ(overlay.pos(), QPoint(377, 220));
    overlay.hide();

    // A widget inside a window: centred over where it stands on the screen.
    QWidget window;
    window.setGeometry(200, 100, 900, 700);
    QWidget inside(&window);
    inside.setGeometry(50, 60, 600, 400);
    overlay.setParentGeometry(&inside);
    overlay.showPleaseWait(false);
    // The inner widget's position counts from its window, so the window's own origin has to be
    // added, giving (350, 235). Using the widget's geometry alone would give (150, 135).
    EXPECT_EQ(overlay.pos(), QPoint(200 + 50 + 300 - 200, 100 + 60 + 200 - 125));
}

TEST_F(PleaseWaitDialogTest, StopButtonShowsOnRequestAndReportsEachClick)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy clicked(&overlay, &PleaseWaitDialog::signal_buttonClicked);
    ASSERT_NE(stopButton(overlay), nullptr);
    EXPECT_EQ(stopButton(overlay)->geometry(), QRect(330, 205, 75, 30));
    EXPECT_EQ(stopButton(overlay)->text(), "Stop");

    overlay.showPleaseWait(true);
    // isVisible() is true only while the parents are shown too, so this check has to follow
    // showPleaseWait.
    EXPECT_TRUE(stopButton(overlay)->isVisible());
    QTest::mouseClick(stopButton(overlay), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A click only emits the signal; the overlay stays up until something else hides it.
    EXPECT_TRUE(overlay.isVisible());

    // The flag counts on each call, even when the overlay is already on screen: false takes away
    // the button that the previous call showed.
    overlay.showPleaseWait(false);
    EXPECT_FALSE(stopButton(overlay)->isVisible());
}

TEST_F(PleaseWaitDialogTest, EscapeNeitherHidesNorReports)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy clicked(&overlay, &PleaseWaitDialog::signal_buttonClicked);
    overlay.showPleaseWait(true);
    // The default Escape handling of a QDialog rejects and hides it, which would uncover the
    // windows while the work still runs.
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(PleaseWaitDialogTest, LocalizeRenewsBothTextsAndTellsItsChildren)
{
    PleaseWaitDialog overlay(nullptr);
    QSignalSpy changed(&overlay, &PleaseWaitDialog::signal_languageChanged);
    // The texts change after construction, so the labels can only pick them up through
    // slot_localize.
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
    // Set before construction, so the first pass of the loop checks the text the constructor puts
    // in and the second the one slot_localize puts in.
    setText("QT_SYNC_IHM_PLEASE_WAIT_GENERAL", typed);
    PleaseWaitDialog overlay(nullptr);
    for (const bool relocalized : { false, true }) {
        SCOPED_TRACE(relocalized);
        if (relocalized)
            overlay.slot_localize();
        auto* label = overlay.findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), typed);
        // text() returns the raw string even when a label renders it as rich text, so the
        // comparison above cannot tell whether the tags were interpreted.
        EXPECT_TRUE(shownAsTyped(*label));
    }
}

TEST_F(PleaseWaitDialogTest, MissingPictureGivesAnEmptyOverlayWithoutFailing)
{
    branding->pleaseWait = QStringLiteral(":/res/images/no-such-picture.png");
    PleaseWaitDialog overlay(nullptr);
    // A picture that fails to load is a null pixmap of size 0 x 0, and the overlay takes that
    // size.
    EXPECT_EQ(overlay.size(), QSize(0, 0));
    QWidget source;
    source.setGeometry(0, 0, 200, 100);
    overlay.setParentGeometry(&source);
    overlay.showPleaseWait(false);
    // With no width or height to subtract, the overlay's corner lands on the source's centre: 200
    // / 2 and 100 / 2.
    EXPECT_EQ(overlay.pos(), QPoint(100, 50));
}

// Relative luminance and contrast as accessibility guidelines reckon them.
double luminance(const QColor& colour)
{
    // Undoes the sRGB encoding of one channel in the range 0 to 1, with a straight line near black
    // and a power curve above it; 0.5 becomes about 0.214.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The result
    // runs from 1 for equal luminances to 1.05 / 0.05 = 21 for black and white, and the added 0.05
    // keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mean colour of a picture within a rectangle.
QColor meanColour(const QImage& picture, const QRect& area)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    // Clipping keeps pixelColor within the picture. QRect's bottom() and right() are the last row
    // and column inside, hence the <= in the loops; an empty overlap runs neither loop.
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++n;
        }
    // With no pixel counted the result is an invalid colour instead of a division by zero.
    return n ? QColor::fromRgbF(r / n, g / n, b / n) : QColor();
}

// Each branding's own picture under its own style sheet: the text reads
// against what the picture shows behind it.
TEST_F(PleaseWaitDialogTest, TextReadsAgainstEachBrandingsPicture)
{
    const QString bundle = QStringLiteral("/Applications/VelmoraBackup.app");
    using Make = std::function<QSharedPointer<vl::branding::IBranding>()>;
    // Factories rather than objects, so each branding is created only when its turn in the loop
    // comes.
    const std::pair<const char*, Make> cases[] = {
        { "backup", [&] { return QSharedPointer<vl::branding::VelmoraBackupBranding>::create(bundle); } },
        { "sync", [] { return QSharedPointer<vl::branding::VelmoraSyncBranding>::create(); } },
        { "Brisaul", [&] { return QSharedPointer<vl::branding::BrisaulBranding>::create(bundle); } },
        { "Ombrix", [&] { return QSharedPointer<vl::branding::OmbrixBranding>::create(bundle); } },
        { "Tovenk", [&] { return QSharedPointer<vl::branding::TovenkBranding>::create(bundle); } },
        { "DudodoZudev", [&] { return QSharedPointer<vl::branding::DudodoZudevBranding>::create(bundle); } },
        { "VadidoVurer", [&] { return QSharedPointer<vl::branding::VadidoVurerBranding>::create(bundle); } },
        { "ZudiraDurira", [&] { return QSharedPointer<vl::branding::ZudiraDuriraBranding>::create(bundle); } },
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        const auto real = make();
        // Branding and style sheet both go in before the overlay is built, so it is made with this
        // case's picture and colours.
        vl::branding::BrandingSingleton::setBranding(real);
        qApp->setStyleSheet(real->getStyleSheet());
        {
            // The inner scope destroys the overlay before the application's style sheet is
            // cleared.
            PleaseWaitDialog overlay(nullptr);
            // Showing the overlay polishes its widgets, which brings the style sheet's text colour
            // into the label's palette read below.
            overlay.showPleaseWait(false);
            auto* text = overlay.findChild<QLabel*>(QStringLiteral("pleaseWaitTxt"));
            ASSERT_NE(text, nullptr);
            const QImage picture = QPixmap(real->getPleaseWait()).toImage();
            ASSERT_FALSE(picture.isNull()) << real->getPleaseWait().toStdString();
            const QColor ink = text->palette().color(text->foregroundRole());
            // The label's geometry serves as picture coordinates because the overlay has the
            // picture's size.
            const QColor behind = meanColour(picture, text->geometry());
            // White ink, for example, passes only on a mean background luminance of at most 1.05 /
            // 3 - 0.05 = 0.30.
            EXPECT_GE(contrast(ink, behind), 3.0) << ink.name().toStdString() << " on " << behind.name().toStdString();
            overlay.hide();
        }
        // The sheet is application-wide and would otherwise carry over into the next test.
        qApp->setStyleSheet(QString());
    }
}

} // namespace
