/*
 * Drives the file options dialog against a controlled sync engine and checks it from both ends: a
 * loaded mask must show in the boxes, and a clicked box must reach the model and the engine calls.
 * The fixture builds a fresh localised dialog on the model `files` for each test and finds its
 * widgets by object name. Engine traffic is read from a journal, so a test clears that journal
 * just before the step it measures. The remaining tests cover the restore point behind OK and
 * Cancel, the free space signal, the translated texts, the busy signals and the pictures.
 */
#include "FileOptionsTestSupport.h"

#include "engine/AppActionController.h"
#include "model/AbstractTreeModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/FileOptionsWidget.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

using vl::test::boxState;
using vl::view::FileOptionsWidget;

// Object names of the boxes, in the order states() reports them, so the expected lists below must
// keep this order. After "file", which stands for all files, the seven categories follow the mask
// bits upward from 0x1 for "document" to 0x40 for "archive".
const char* const kBoxes[]
    = { "file", "document", "spreadsheets", "presentation", "picture", "music", "video", "archive" };

class FileOptionsWidgetTest : public vl::test::SyncOptionsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the dialog is constructed on `files`, which comes
        // from the base fixture.
        SyncOptionsTest::SetUp();
        dialog
            = std::make_unique<FileOptionsWidget>(files, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
        dialog->slot_localize();
    }
    void TearDown() override
    {
        // The dialog works on the base fixture's `files`, so it has to go before the base is torn
        // down.
        dialog.reset();
        SyncOptionsTest::TearDown();
    }

    QCheckBox* box(const char* name) const { return dialog->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QPushButton* ok() const { return frameButton(dialog.get(), "okButton"); }
    QPushButton* cancel() const { return frameButton(dialog.get(), "rejectButton"); }

    // One entry per box, as "name:c" or "name:u" for checked or not, with ":off" added when the
    // box is disabled. Comparing whole lists makes a failure print the full row of boxes.
    QStringList states() const
    {
        QStringList all;
        for (const char* name : kBoxes)
            all << boxState(box(name));
        return all;
    }

    std::unique_ptr<FileOptionsWidget> dialog;
};

TEST_F(FileOptionsWidgetTest, BoxesShowTheMask)
{
    struct Case {
        int mask;
        QStringList states;
    };
    // Bit 0x1000 is the all files flag: it alone checks "file" and shows the categories checked
    // but disabled, whatever the lower bits hold, so 0x1000 and 0x1009 look the same. Without it
    // each bit drives one box: 0x38 is 0x8 + 0x10 + 0x20, which gives picture, music and video.
    const Case cases[] = {
        { 0x1000,
            { "file:c", "document:c:off", "spreadsheets:c:off", "presentation:c:off", "picture:c:off", "music:c:off",
                "video:c:off", "archive:c:off" } },
        { 0x1009,
            { "file:c", "document:c:off", "spreadsheets:c:off", "presentation:c:off", "picture:c:off", "music:c:off",
                "video:c:off", "archive:c:off" } },
        { 0,
            { "file:u", "document:u", "spreadsheets:u", "presentation:u", "picture:u", "music:u", "video:u",
                "archive:u" } },
        { 0x1,
            { "file:u", "document:c", "spreadsheets:u", "presentation:u", "picture:u", "music:u", "video:u",
                "archive:u" } },
        { 0x38,
            { "file:u", "document:u", "spreadsheets:u", "presentation:u", "picture:c", "music:c", "video:c",
                "archive:u" } },
        // Part of the office documents and of the media.
        { 0x4a,
            { "file:u", "document:u", "spreadsheets:c", "presentation:u", "picture:c", "music:u", "video:u",
                "archive:c" } },
    };
    // The dialog is shown once and the masks are loaded afterwards, so the boxes have to follow
    // each load without being shown again.
    dialog->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        loadMask(c.mask);
        EXPECT_EQ(states(), c.states);
    }
}

TEST_F(FileOptionsWidgetTest, ClicksChangeTheMaskAndTheEngine)
{
    struct Case {
        const char* name;
        int before;
        const char* click;
        int after;
        QStringList checked;
        bool categoriesEnabled;
    };
    // A category click flips one bit: 0x1 with music becomes 0x11, and 0x47 without archive
    // becomes 0x7. The "file" box flips only 0x1000, so the category bits survive underneath:
    // 0x1009 goes to 0x9, and document and picture come back as the checked ones.
    const Case cases[] = {
        { "music on", 0x1, "music", 0x11, { "document", "music" }, true },
        { "all files off", 0x1009, "file", 0x9, { "document", "picture" }, true },
        { "all files on", 0x9, "file", 0x1009,
            { "file", "document", "spreadsheets", "presentation", "picture", "music", "video", "archive" }, false },
        { "archive off", 0x47, "archive", 0x7, { "document", "spreadsheets", "presentation" }, true },
    };
    dialog->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadMask(c.before);
        // Loading the starting mask may itself reach the engine, so the journal is emptied here
        // and the calls compared below belong to the click alone.
        vlSyncControl_ClearJournal();
        box(c.click)->click();
        EXPECT_EQ(files->getFileType(), c.after);
        // Everything outside the mask off, then everything in it on.
        EXPECT_EQ(fileTypeCalls(), QStringList({ QString::number(~c.after) + ":0", QString::number(c.after) + ":1" }));
        QStringList checked;
        for (const char* name : kBoxes)
            if (box(name)->isChecked())
                checked << QString::fromLatin1(name);
        EXPECT_EQ(checked, c.checked);
        // "music" stands in for the categories here: they are enabled exactly when the all files
        // flag is off.
        EXPECT_EQ(box("music")->isEnabled(), c.categoriesEnabled);
    }
}

// OK makes a restore point; changes and then Cancel, or the close button,
// come back to it in the engine and in the boxes.
TEST_F(FileOptionsWidgetTest, CancelReturnsToWhatOkKept)
{
    loadMask(0x1);
    dialog->show();
    box("music")->click();
    // The click on music made the mask 0x11. Clearing now leaves only what OK does in the journal:
    // one save and no cancel.
    vlSyncControl_ClearJournal();
    ok()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Option_Save"), 1u);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Option_CancelModifications"), 0u);

    // Both ways out run on the same dialog. The second pass can start from the same state because
    // the first one ended back at 0x11.
    for (const bool byCloseButton : { false, true }) {
        SCOPED_TRACE(byCloseButton ? "close button" : "Cancel");
        dialog->show();
        box("document")->click();
        box("video")->click();
        // Starting from 0x11, document off leaves 0x10 and video on gives 0x30. It is an ASSERT
        // because the restore checks below prove nothing unless the mask really moved away from
        // 0x11.
        ASSERT_EQ(files->getFileType(), 0x30);
        vlSyncControl_ClearJournal();
        // The engine still holds what OK saved.
        vlSyncControl_QueueApiResult("vlSync_File_GetFileTypeToSync", L"", 1, 0x11);
        if (byCloseButton)
            dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
        else
            cancel()->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_Option_CancelModifications"), 1u);
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_Option_Save"), 0u);
        EXPECT_EQ(files->getFileType(), 0x11);
        EXPECT_TRUE(box("document")->isChecked());
        EXPECT_TRUE(box("music")->isChecked());
        EXPECT_FALSE(box("video")->isChecked());
        // The sync rule is checked next to the raw mask, since both have to return to the kept
        // choice.
        EXPECT_TRUE(files->getSyncRule()->isMusicSelected());
        EXPECT_FALSE(files->getSyncRule()->isVideoSelected());
    }
}

TEST_F(FileOptionsWidgetTest, OnlyOkFollowsTheFreeSpace)
{
    // This has to be the same estimator that SetUp handed to the dialog, as emitting its signal is
    // the only way the test reaches the button.
    const auto estimator = vl::model::ModelLazyFactory::getSizeEstimatorModel();
    dialog->show();
    EXPECT_TRUE(ok()->isEnabled());
    emit estimator->signal_estimationExceed(true);
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_TRUE(cancel()->isEnabled());
    emit estimator->signal_estimationExceed(false);
    EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(FileOptionsWidgetTest, TextsComeFromKeysAlsoWhileHidden)
{
    EXPECT_FALSE(dialog->isVisible());
    // Overwriting the texts first proves that slot_localize() writes them again, even though SetUp
    // already localised the dialog and it has not been shown.
    for (const char* name : kBoxes)
        box(name)->setText(QStringLiteral("stale"));
    dialog->slot_localize();
    const auto translate = [](const char* key) {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    };
    EXPECT_EQ(box("file")->text(), translate("QT_SYNC_IHM_OPTION_ALL_FILE"));
    EXPECT_EQ(box("archive")->text(), translate("QT_SYNC_MENU_OPTIONS_ARCHIVES"));
    EXPECT_EQ(dialog->findChild<QGroupBox*>(QStringLiteral("folderGroupBox"))->title(),
        translate("QT_SYNC_MENU_OPTIONS_FILES"));
    EXPECT_EQ(ok()->text(), translate("QT_SYNC_IHM_DIALOG_OK"));
    EXPECT_EQ(cancel()->text(), translate("QT_SYNC_IHM_DIALOG_CANCEL"));
}

TEST_F(FileOptionsWidgetTest, TheFolderTreesBusySignalsArePassedOn)
{
    QSignalSpy started(dialog.get(), &FileOptionsWidget::signal_actionStarted);
    QSignalSpy ended(dialog.get(), &FileOptionsWidget::signal_actionEnded);
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("fileTreeView"));
    ASSERT_NE(view, nullptr);
    // The cast yields null if the view sits on a proxy or another kind of model, and the ASSERT
    // then stops the test before the signals are emitted through it.
    auto* tree = qobject_cast<vl::model::AbstractTreeModel*>(view->model());
    ASSERT_NE(tree, nullptr);
    dialog->show();
    emit tree->signal_actionStarted(true);
    emit tree->signal_actionEnded();
    ASSERT_EQ(started.count(), 1);
    // First recorded emission, first argument: the flag given to the tree's signal must arrive
    // unchanged.
    EXPECT_TRUE(started.at(0).at(0).toBool());
    EXPECT_EQ(ended.count(), 1);
    // The options page shows the wait, not the dialog's own frame.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<vl::view::PleaseWaitDialog*>(top) && top->isVisible());
}

// Each kind of file shows its picture beside its box, drawn by the style
// every window takes, with no frame of its own that would read as a box.
TEST_F(FileOptionsWidgetTest, EveryKindShowsItsPicture)
{
    QFile common(QStringLiteral(":res/StyleSheet/StyleSheet_Common.qss"));
    ASSERT_TRUE(common.open(QIODevice::ReadOnly));
    const QString style = QString::fromUtf8(common.readAll());
    const QList<QFrame*> pictures
        = dialog->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^image")));
    // One picture for each of the seven categories; the "file" box has none.
    ASSERT_EQ(pictures.size(), 7);
    for (const QFrame* frame : pictures) {
        SCOPED_TRACE(frame->objectName().toStdString());
        // Looks for the style rule of exactly this frame: the brace must follow the name directly,
        // so a longer name with the same beginning does not match. The part [^}]* keeps the search
        // inside that rule's block, and the first capture is the path inside url(...).
        const QRegularExpression rule(QStringLiteral("QFrame#%1\\s*\\{[^}]*border-image:\\s*url\\(([^)]+)\\)")
                                          .arg(frame->objectName()));
        const QRegularExpressionMatch match = rule.match(style);
        ASSERT_TRUE(match.hasMatch()) << "no picture";
        // QImage stays null when the path cannot be loaded, so a rule that points at a missing
        // picture fails here.
        EXPECT_FALSE(QImage(match.captured(1)).isNull()) << match.captured(1).toStdString();
        EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
    }
}

} // namespace
