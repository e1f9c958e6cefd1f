// The busy indicator and the please-wait strip: the turn and its restart,
// the upright stop, scaling to the widget, timers only while shown, and the
// strip's fixed width.

#include "ViewFixture.h"

#include "engine/AppActionController.h"
#include "view/shell/PreSyncAnimWidget.h"
#include "view/shell/ProgressAnimWidget.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

using vl::view::PreSyncAnimWidget;
using vl::view::ProgressAnimWidget;

class BusyAnimationTest : public vl::test::ViewTest
{
protected:
    // A shown window holding a started indicator of the given size.
    std::unique_ptr<QWidget> windowWithIndicator(int size, ProgressAnimWidget*& indicator)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(size, size);
        indicator = new ProgressAnimWidget(window.get());
        window->show();
        return window;
    }
    // Whether the angle moves, as late as a busy machine may make it.
    static bool turns(const ProgressAnimWidget& indicator)
    {
        const int before = indicator.getAngle();
        return QTest::qWaitFor([&] { return indicator.getAngle() != before; }, 120000);
    }
    // Whether the angle stays while a second indicator, started now on the
    // same beat, turns three times: a turn of the first would have come before.
    bool staysStill(const ProgressAnimWidget& indicator)
    {
        ProgressAnimWidget* witness = nullptr;
        const auto window = windowWithIndicator(40, witness);
        witness->start();
        const int before = indicator.getAngle();
        for (int step = 0; step < 3; ++step) {
            if (!turns(*witness))
                return false;
        }
        return indicator.getAngle() == before;
    }
};

TEST_F(BusyAnimationTest, StopDrawsTheArrowsUpright)
{
    ProgressAnimWidget* indicator = nullptr;
    const auto window = windowWithIndicator(120, indicator);
    const QImage upright = indicator->grab().toImage();
    indicator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->getAngle() % 180 > 20; }, 120000));
    EXPECT_NE(indicator->grab().toImage(), upright);
    indicator->stop();
    EXPECT_EQ(indicator->getAngle(), 0);
    EXPECT_EQ(indicator->grab().toImage(), upright);
    EXPECT_TRUE(staysStill(*indicator));
}

TEST_F(BusyAnimationTest, TurnStartsOverAtTheEndOfEachSecond)
{
    ProgressAnimWidget* indicator = nullptr;
    const auto window = windowWithIndicator(75, indicator);
    indicator->start();
    int previous = indicator->getAngle();
    int restarts = 0;
    int stepsAfterRestart = 0;
    // Waits on each change of the angle, however late a busy machine makes it.
    while (stepsAfterRestart < 2) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->getAngle() != previous; }, 120000))
            << "waited for the indicator to turn on from " << previous << " degrees; " << restarts
            << " restarts seen";
        const int angle = indicator->getAngle();
        ASSERT_GE(angle, 0);
        ASSERT_LE(angle, 359);
        if (angle < previous)
            ++restarts;
        else if (restarts > 0 && angle > previous)
            ++stepsAfterRestart;
        previous = angle;
    }
    EXPECT_GE(restarts, 1);
    EXPECT_GE(stepsAfterRestart, 2);
}

TEST_F(BusyAnimationTest, PicturesAreScaledToTheWidget)
{
    // The 243-pixel disc fills a 75-pixel indicator: its dark rim lies at the
    // top edge and its blue face in the middle.
    ProgressAnimWidget* indicator = nullptr;
    const auto window = windowWithIndicator(75, indicator);
    EXPECT_EQ(indicator->size(), QSize(75, 75));
    const QImage image = indicator->grab().toImage();
    const QColor rim = image.pixelColor(37, 1);
    const QColor face = image.pixelColor(37, 37);
    EXPECT_LT(rim.value(), 80) << rim.name().toStdString();
    EXPECT_GT(face.blue(), face.red() + 30) << face.name().toStdString();
}

TEST_F(BusyAnimationTest, HiddenIndicatorKeepsNoTimerRunning)
{
    ProgressAnimWidget* indicator = nullptr;
    const auto window = windowWithIndicator(75, indicator);
    indicator->start();
    EXPECT_TRUE(turns(*indicator));

    window->hide();
    EXPECT_TRUE(staysStill(*indicator));
    window->show();
    EXPECT_TRUE(turns(*indicator));

    // Started while hidden: it turns once it is shown.
    indicator->stop();
    window->hide();
    indicator->start();
    EXPECT_TRUE(staysStill(*indicator));
    window->show();
    EXPECT_TRUE(turns(*indicator));
}

TEST_F(BusyAnimationTest, PleaseWaitStripKeepsItsWidth)
{
    QWidget window;
    window.resize(900, 200);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new PreSyncAnimWidget(nullptr);
    layout->addWidget(strip);
    strip->slot_localize();
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(strip->width(), 500);
    auto* text = strip->findChild<QLabel*>(QStringLiteral("waitLabel"));
    EXPECT_EQ(text->width(), 296);
    EXPECT_EQ(text->text(),
        vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_IHM_PLEASE_WAIT_GENERAL")));
    auto* indicator = strip->findChild<ProgressAnimWidget*>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->parentWidget()->objectName(), "animatedBox");
    EXPECT_EQ(indicator->geometry(), QRect(16, 16, 75, 75));

    strip->start();
    EXPECT_TRUE(turns(*indicator));
    strip->stop();
    EXPECT_EQ(indicator->getAngle(), 0);
}

} // namespace
