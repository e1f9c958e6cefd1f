// The run log dialog: every close request stops the run, then reports the
// close, also when the owner releases the dialog on the spot; its fixed width
// and the missing button bar.

#include "ViewFixture.h"

#include "view/shell/SyncLogDialog.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using vl::view::SyncLogDialog;

class SyncLogDialogTest : public vl::test::ViewTest
{
protected:
    static QSharedPointer<QWidget> panel(int width, int height)
    {
        auto content = QSharedPointer<QWidget>::create();
        content->resize(width, height);
        return content;
    }
};

struct CloseWay {
    const char* name;
    std::function<void(SyncLogDialog&)> close;
};

const CloseWay closeWays[] = {
    { "close()", [](SyncLogDialog& dialog) { dialog.close(); } },
    { "header close button",
        [](SyncLogDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        } },
    { "frame close slot", [](SyncLogDialog& dialog) { dialog.slot_quitApplication(); } },
};

TEST_F(SyncLogDialogTest, EveryCloseStopsTheRunThenReportsTheClose)
{
    for (const auto& way : closeWays) {
        SCOPED_TRACE(way.name);
        SyncLogDialog dialog(panel(600, 400), nullptr);
        QStringList heard;
        QObject::connect(&dialog, &SyncLogDialog::signal_stopAction, &dialog, [&] { heard << "stop"; });
        QObject::connect(&dialog, &SyncLogDialog::signal_syncLogclose, &dialog,
            [&](bool openApplication) { heard << (openApplication ? "close(true)" : "close(false)"); });
        dialog.show();
        way.close(dialog);
        EXPECT_EQ(heard, QStringList({ "stop", "close(true)" }));
        EXPECT_FALSE(dialog.isVisible());
        // Closed again after the run ended: the stop still goes first.
        heard.clear();
        dialog.show();
        way.close(dialog);
        EXPECT_EQ(heard, QStringList({ "stop", "close(true)" }));
    }
}

TEST_F(SyncLogDialogTest, OwnerMayReleaseTheDialogOnEitherSignal)
{
    for (const auto& way : closeWays) {
        for (const bool onStop : { true, false }) {
            SCOPED_TRACE(std::string(way.name) + (onStop ? ", released on the stop" : ", released on the close"));
            auto* dialog = new SyncLogDialog(panel(600, 400), nullptr);
            const QPointer<SyncLogDialog> watch(dialog);
            int closes = 0;
            const auto release = [&dialog] { delete dialog; };
            if (onStop)
                QObject::connect(dialog, &SyncLogDialog::signal_stopAction, release);
            QObject::connect(dialog, &SyncLogDialog::signal_syncLogclose, [&closes, &release, onStop] {
                ++closes;
                if (!onStop)
                    release();
            });
            dialog->show();
            way.close(*dialog);
            EXPECT_TRUE(watch.isNull());
            EXPECT_EQ(closes, onStop ? 0 : 1);
        }
    }
}

TEST_F(SyncLogDialogTest, FixedWidthAndNoButtons)
{
    for (const int contentWidth : { 400, 746, 900 }) {
        SCOPED_TRACE(contentWidth);
        SyncLogDialog dialog(panel(contentWidth, 300), nullptr);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.width(), 750);
        EXPECT_EQ(dialog.minimumWidth(), 750);
        EXPECT_EQ(dialog.maximumWidth(), 750);
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("frameOkCancelButtons"))->isVisible());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isVisible());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("rejectButton"))->isVisible());
    }
}

TEST_F(SyncLogDialogTest, ContentGoesWithTheDialog)
{
    QPointer<QWidget> content;
    {
        auto widget = panel(600, 400);
        content = widget.data();
        SyncLogDialog dialog(widget, nullptr);
        widget.reset();
        EXPECT_FALSE(content.isNull());
    }
    EXPECT_TRUE(content.isNull());
}

} // namespace
