// Quitting ends the event loop even while a window refuses to close (the
// branded frames turn a close request into a question to their owner), and
// only the first quit does anything.

#include "EngineFixture.h"
#include "core/VlApplication.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class WindowThatAsksFirst : public QDialog
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        ++closeRequests;
    }

public:
    int closeRequests = 0;
};

TEST(VlApplicationQuit, EndsTheEventLoopWhileAWindowRefusesToClose)
{
    vl::core::VlApplication::resetQuitRequest();
    WindowThatAsksFirst window;
    window.show();
    QTimer::singleShot(0, [] { vl::core::VlApplication::quit(true); });
    // Without the quit getting through, only this ends the loop.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
    EXPECT_EQ(window.closeRequests, 0);
}

// A box still open during the first quit may quit again when it closes:
// the engines are torn down once.
class VlApplicationQuitOnce : public vl::test::EngineFixture
{ };

TEST_F(VlApplicationQuitOnce, OnlyTheFirstQuitTearsTheEnginesDown)
{
    vl::core::VlApplication::resetQuitRequest();
    vl::core::VlApplication::quit(true);
    vl::core::VlApplication::quit(true);
    EXPECT_TRUE(vl::core::VlApplication::isQuitRequested());
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_TearDown"), 1u);
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_TearDown"), 1u);
}

} // namespace
