// The sync line's drive page in its wizard on a 1024 x 600 screen, with a
// drive whose label and mount point are as long as a person's may be: the
// name and the place wrap within the page, shortened where too long with the
// whole in the tool tip, and the wizard stays on the screen.

#include "LongPaths.h"
#include "ViewFixture.h"
#include "sync/StandInDrives.h"

#include "controller/SyncSetupController.h"
#include "view/sync/SyncSetupWindow.h"

#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

namespace {

using vl::view::SyncSetupWindow;

class Wizard : public SyncSetupWindow
{
public:
    Wizard()
        : SyncSetupWindow(false, true, nullptr)
    { }
    using SyncSetupWindow::controller;
};

class SyncDrivePageFitTest : public vl::test::ViewTest
{
protected:
    vl::test::StandInDrives drives;
};

TEST_F(SyncDrivePageFitTest, ADriveMountedDeepKeepsTheWizardOnTheScreen)
{
    ASSERT_LT(QGuiApplication::primaryScreen()->geometry().height(), 768);
    struct Case {
        const char* name;
        int label; // characters of the drive's label
        int length; // characters of its mount point
        int longestName;
    };
    const Case cases[] = {
        { "a drive at 200 characters", 40, 200, 40 },
        // The stand-in's folder for the drive adds six to its label.
        { "names of 255", 249, 700, 255 },
        { "4,096 bytes", 249, 3800, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString label = vl::test::longName(c.label, QLatin1Char('L'));
        const QString mount = vl::test::deepPath(QString(), c.length, c.longestName);
        Wizard window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 120000));
        drives.queue({ { label, "REMOVABLE", mount } });
        window.controller()->slot_checkEulaWelcome(true);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("nextButton")), Qt::LeftButton);
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("layoutWidget_"));
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->currentWidget()->objectName(), QStringLiteral("InstallWidgetv2"));
        QApplication::processEvents();
        const struct {
            const char* name;
            QString whole;
        } shown[] = { { "labelName", label }, { "labelDescription", mount } };
        for (const auto& s : shown) {
            SCOPED_TRACE(s.name);
            auto* text = window.findChild<QLabel*>(QLatin1String(s.name));
            ASSERT_NE(text, nullptr);
            const QString cut = vl::test::cutOf(*text, window);
            EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
            const QString read = QString(text->text()).remove(QChar(0x200B));
            EXPECT_EQ(read == s.whole ? read : vl::test::tipOver(*text, text->rect().center()), s.whole);
        }
    }
}

} // namespace
