// The run panel in its window on a 1024 x 600 screen, with a drive mounted
// deep: the engine's reason naming a folder there is read whole and the
// window stays on the screen; a row of a file deep on it keeps to its line
// and reads whole in its tool tip.

#include "LongPaths.h"
#include "logs/LogsFixture.h"

#include "model/SyncStartModel.h"
#include "view/backup/SyncLogView.h"
#include "view/backup/SyncLogWidget.h"
#include "view/shell/SyncLogDialog.h"

#include <QHeaderView>
#include <QScreen>

namespace {

using vl::model::SyncedItem;
using vl::model::SyncStartModel;
using vl::view::SyncLogDialog;
using vl::view::SyncLogWidget;

class RunPanelFitTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_LT(QGuiApplication::primaryScreen()->geometry().height(), 768);
        run = QSharedPointer<SyncStartModel>::create();
    }
    void TearDown() override
    {
        dialog.reset();
        panel.reset();
        LogsTest::TearDown();
    }

    // The panel in its window, as the main window opens it for a run.
    void openPanel()
    {
        panel = QSharedPointer<SyncLogWidget>(new SyncLogWidget(run, nullptr), &QObject::deleteLater);
        panel->transformButton();
        dialog = std::make_unique<SyncLogDialog>(panel, nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), 120000));
    }

    static SyncedItem item(const QString& name, int errorCode = 0)
    {
        SyncedItem handled;
        handled.setName(name);
        handled.setActionType(0x101);
        handled.setType(QStringLiteral("ITEM_FILE"));
        handled.setErrorCode(errorCode);
        return handled;
    }

    QSharedPointer<SyncStartModel> run;
    QSharedPointer<SyncLogWidget> panel;
    std::unique_ptr<SyncLogDialog> dialog;
};

struct Shape {
    const char* name;
    int length;
    int longestName;
};
const Shape kShapes[] = {
    { "a drive at 200 characters", 200, 40 },
    { "names of 255", 700, 255 },
    { "4,096 bytes", 3800, 255 },
};

// The engine refused the run, naming where on the drive: the reason wraps
// within the window, which stays on the screen; shortened, it is whole in
// the tool tip.
TEST_F(RunPanelFitTest, AReasonNamingADeepFolderIsReadWhole)
{
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const QString place = vl::test::deepPath(QString(), shape.length, shape.longestName);
        const QString reason = QStringLiteral("The drive holds the record of another profile named \"Home\" in ")
            + place + QStringLiteral(": this profile's copies are not put beside it.");
        run = QSharedPointer<SyncStartModel>::create();
        openPanel();
        run->startSync(vl::model::SSEP_FILES);
        run->setRunProblem(reason);
        run->endSync(QStringLiteral("INTERRUPTED"));
        auto* outcome = dialog->findChild<QLabel*>(QStringLiteral("runOutcomeLabel"));
        ASSERT_NE(outcome, nullptr);
        ASSERT_TRUE(waitUntil([&] { return outcome->isVisible(); }));
        QApplication::processEvents();
        const QString cut = vl::test::cutOf(*outcome, *dialog);
        EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
        const QString shown = QString(outcome->text()).remove(QChar(0x200B));
        const QString whole = shown.contains(place)
            ? shown
            : vl::test::tipOver(*outcome, outcome->rect().center());
        EXPECT_TRUE(whole.contains(reason)) << whole.toStdString();
    }
}

// Files deep on the drive, one of them failed: each row keeps to one line in
// its column, and its tool tip reads the row whole.
TEST_F(RunPanelFitTest, RowsOfDeepFilesReadWholeInTheirTips)
{
    openPanel();
    run->startSync(vl::model::SSEP_FILES);
    run->setMaxItem(3, vl::model::SSEP_FILES);
    run->sendPreSyncEnd();
    QStringList names;
    for (const auto& shape : kShapes)
        names << vl::test::deepPath(QString(), shape.length, shape.longestName) + QStringLiteral("/notes.txt");
    run->addItemSynced(item(names.at(0)), vl::model::SSEP_FILES);
    run->addItemSynced(item(names.at(1)), vl::model::SSEP_FILES);
    run->addItemSynced(item(names.at(2), 1), vl::model::SSEP_FILES);
    auto* view = dialog->findChild<vl::view::SyncLogView*>(QStringLiteral("syncView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->model()->rowCount() == 3; }));
    QApplication::processEvents();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = view->model()->index(row, 2);
        const QRect cell = view->visualRect(index);
        EXPECT_LE(cell.right(), view->viewport()->width()) << "the row is wider than the panel";
        EXPECT_EQ(cell.height(), view->verticalHeader()->defaultSectionSize()) << "the row grew";
        // The row's whole text: the file's path, after its reason when it failed.
        const QVariant reasoned = index.data(Qt::ToolTipRole);
        const QString whole = reasoned.isValid() ? reasoned.toString() : index.data().toString();
        EXPECT_GE(whole.size(), 200);
        EXPECT_EQ(vl::test::tipOver(*view->viewport(), cell.center()), whole);
    }
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog->frameGeometry()));
}

} // namespace
