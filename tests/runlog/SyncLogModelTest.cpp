/*
 * Checks the run log's model, a newest-first list that puts new entries at row 0 and cuts itself
 * back to 47500 rows once it holds more than 50000. The tests build entries with item(), feed them
 * in through add, addAll or replace, and then compare the rows read back by name with the signals
 * the model sent. Signal order counts as well as number: a slot reads rowCount while the disk-full
 * notice is being sent. The later tests read cells by role, after the engine's texts or the
 * pictures they depend on have been set up.
 */
#include "model/SyncLogModel.h"

#include "RunLogFixture.h"

#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

using vl::model::SyncedItem;
using vl::model::SyncLogModel;

// Resources of a static library are registered from outside any namespace.
static void registerPictures() { Q_INIT_RESOURCE(common); }

namespace {

QSharedPointer<SyncedItem> item(const QString& name, int errorCode = 0)
{
    auto result = QSharedPointer<SyncedItem>::create();
    result->setName(name);
    result->setErrorCode(errorCode);
    return result;
}

QString nameAt(const SyncLogModel& model, int row) { return model.getAt(row)->getDiplayName(); }

class SyncLogModelTest : public vl::test::EngineFixture
{
protected:
    // GoogleTest makes a new fixture object for each test, so each one starts with an empty log
    // and no rows carry over.
    SyncLogModel model{ nullptr };
};

TEST_F(SyncLogModelTest, BatchIsOneInsertionAndOneTrimWithTheSameNotices)
{
    // Leaves room for 10 rows below the cap, so the batch of 20 passes it: 49990 + 20 = 50010
    // rows, of which 47500 to 50009 go, 2510 in all.
    for (int i = 0; i < 49990; ++i)
        model.add(item(QString::number(i)));
    // The spies are made after the filling; made earlier, they would also count its 49990 single
    // insertions and the first-item notice.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy first(&model, &SyncLogModel::signal_fistItemAdded);
    int rowsAtDiskFull = -1;
    // The slot runs while the signal is being sent, so it catches the row count of that moment. A
    // spy alone would show only that the signal was sent.
    QObject::connect(
        &model, &SyncLogModel::signal_diskFull, &model, [this, &rowsAtDiskFull] { rowsAtDiskFull = model.rowCount(); });

    QList<QSharedPointer<SyncedItem>> batch;
    for (int i = 0; i < 20; ++i)
        batch.append(item(QStringLiteral("new%1").arg(i), i == 5 ? 28 : 0));
    EXPECT_EQ(model.addAll(batch), 47500);

    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1); // past the cap, the oldest block in one removal
    EXPECT_EQ(removed.at(0).at(1).toInt(), 47500);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 50009);
    EXPECT_EQ(rowsAtDiskFull, 49990); // told before the failed row exists
    EXPECT_TRUE(model.isError());
    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(nameAt(model, 0), "new19");
    EXPECT_EQ(nameAt(model, 19), "new0");
    // Rows 0 to 19 are the batch and row 20 is "49989", so from there row r holds 50009 - r, and
    // the last row kept, 47499, holds "2510".
    EXPECT_EQ(nameAt(model, 47499), "2510");

    SyncLogModel empty(nullptr);
    QSignalSpy emptyFirst(&empty, &SyncLogModel::signal_fistItemAdded);
    // An empty batch leaves the log empty and must not announce a first item. Two entries arriving
    // together in an empty log announce it once, not once each.
    empty.addAll({});
    EXPECT_EQ(emptyFirst.count(), 0);
    empty.addAll({ item("a"), item("b") });
    EXPECT_EQ(emptyFirst.count(), 1);
    EXPECT_EQ(empty.rowCount(), 2);
}

TEST_F(SyncLogModelTest, PastTheCapTheOldestBlockGoesInOneRemoval)
{
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 50000; ++i)
        model.add(item(QString::number(i)));
    EXPECT_EQ(model.rowCount(), 50000);
    EXPECT_EQ(removed.count(), 0);
    // The 50001st row passes the cap: rows 47500 to 50000 go together, and add returns the number
    // of rows left.
    EXPECT_EQ(model.add(item(QStringLiteral("next"))), 47500);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(nameAt(model, 0), "next");
    EXPECT_EQ(nameAt(model, 47499), "2501");
    // 47500 + 2500 is exactly 50000, at the cap but not past it, so no second removal comes.
    // Cutting a block at a time spares a full log a removal on each addition.
    for (int i = 0; i < 2500; ++i)
        model.add(item(QString::number(i)));
    EXPECT_EQ(model.rowCount(), 50000);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(SyncLogModelTest, RowOperationsKeepTheViewInStep)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.add(item(QStringLiteral("a")));
    model.add(item(QStringLiteral("b")));
    model.add(item(QStringLiteral("c")));
    // Takes the rows from c, b, a to c2, b, a. The remove(1) after it drops b, which leaves c2
    // above a.
    model.replace(item(QStringLiteral("c2")));
    model.remove(1);
    EXPECT_EQ(nameAt(model, 0), "c2");
    EXPECT_EQ(nameAt(model, 1), "a");

    ASSERT_EQ(inserted.count(), 4);
    // The arguments of rowsInserted are the parent, the first row and the last row. The fourth
    // insertion is the one replace makes after its removal, at row 0 like the others.
    for (const auto& arguments : inserted) {
        EXPECT_EQ(arguments.at(1).toInt(), 0);
        EXPECT_EQ(arguments.at(2).toInt(), 0);
    }
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0); // replace drops the newest
    EXPECT_EQ(removed.at(1).at(1).toInt(), 1);

    model.clear();
    ASSERT_EQ(removed.count(), 3);
    EXPECT_EQ(removed.at(2).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(2).at(2).toInt(), 1);
    // With no rows there is no range to announce: the last row would be -1, before the first,
    // which beginRemoveRows does not allow. So clearing an empty log has to stay silent.
    model.clear();
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SyncLogModelTest, FirstItemSignalWhenTheLogGoesFromEmptyToOne)
{
    QSignalSpy first(&model, &SyncLogModel::signal_fistItemAdded);
    model.add(item(QStringLiteral("a")));
    model.add(item(QStringLiteral("b")));
    EXPECT_EQ(first.count(), 1);

    // Leaves only "a". The replace then drops that single row before it inserts "c", so the log
    // passes through empty and the first-item signal is sent a second time.
    model.remove(0);
    model.replace(item(QStringLiteral("c")));
    EXPECT_EQ(first.count(), 2);
}

TEST_F(SyncLogModelTest, FailedItemsSetTheFlagAndFullDisksAreAnnouncedFirst)
{
    struct Case {
        int errorCode;
        bool error;
        int diskFull;
    };
    // Any code here but 0 sets the error flag, while only 28 and 5 also send the disk-full signal.
    const Case cases[] = { { 0, false, 0 }, { 456, true, 0 }, { 28, true, 1 }, { 5, true, 1 }, { 1233, true, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorCode);
        SyncLogModel log(nullptr);
        // Stays -1 unless the slot runs, so a notice sent with no rows, which gives 0, can be told
        // from no notice at all.
        int rowsAtNotice = -1;
        QObject::connect(
            &log, &SyncLogModel::signal_diskFull, &log, [&log, &rowsAtNotice] { rowsAtNotice = log.rowCount(); });
        QSignalSpy diskFull(&log, &SyncLogModel::signal_diskFull);
        log.add(item(QStringLiteral("x"), c.errorCode));
        EXPECT_EQ(log.isError(), c.error);
        EXPECT_EQ(diskFull.count(), c.diskFull);
        if (c.diskFull) {
            EXPECT_EQ(rowsAtNotice, 0);
        }
        log.add(item(QStringLiteral("y")));
        EXPECT_EQ(log.isError(), c.error); // stays until cleared
        log.setError(false);
        EXPECT_FALSE(log.isError());
    }
}

TEST_F(SyncLogModelTest, CellsShowTranslatedActionAndTypeAndTheName)
{
    vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP", L"Backed up");
    vlBackupControl_SetTranslation(L"QT_ITEM_FILE", L"File");
    auto entry = item(QStringLiteral("<b>a.txt</b>"));
    // The action code selects the translation key for column 0. For column 1 the type gets "QT_"
    // in front, so ITEM_FILE is looked up as QT_ITEM_FILE.
    entry->setActionType(0x101);
    entry->setType(QStringLiteral("ITEM_FILE"));
    model.add(entry);

    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Backed up");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "File");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "<b>a.txt</b>");
    // 0x84 is Qt::AlignCenter, 0x80 for the vertical and 0x04 for the horizontal. The name column
    // gives no alignment, so the view's default holds there.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 0x84);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), 0x84);
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 3)).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_EQ(model.columnCount(), 3);
}

// A file a restore did not write keeps the action code the engine's status
// gives it ("copied"), but its row reads as not restored, with its reason,
// in the engine's words or, from an engine without the program's keys, in English.
TEST_F(SyncLogModelTest, FileARestoreDidNotWriteReadsAsNotRestoredWithItsReason)
{
    vlBackupControl_SetTranslation(L"QT_SYNC_DIALOG_LOG_COPY", L"Copied");
    // Builds an entry with a copy's action code together with an error code and a cause, the
    // combination that makes the row read as not restored.
    const auto failed = [](const char* cause) {
        auto entry = item(QStringLiteral("/home/a.txt"), 123);
        entry->setActionType(0x1);
        entry->setType(QStringLiteral("ITEM_FILE"));
        entry->setFailureCause(QLatin1String(cause));
        return entry;
    };
    struct Case {
        const char* name;
        const wchar_t* notRestored; // the engine's texts, empty when it does not know them
        const wchar_t* reason;
        const char* cause;
        const char* action;
        const char* file;
    };
    const Case cases[] = {
        { "engine's words", L"Not back", L"damaged", "DAMAGED", "Not back", "damaged: /home/a.txt" },
        { "engine without the keys", L"", L"", "DAMAGED", "Not restored", "Damaged copy: /home/a.txt" },
        { "a cause the program does not know", L"", L"", "ODD", "Not restored", "Not copied: /home/a.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_RESTORE_ITEM_NOT_RESTORED", c.notRestored);
        vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_RESTORE_CAUSE_DAMAGED", c.reason);
        // Both cause keys get the same text, so the English fallback is tested for the known cause
        // and for "ODD", which falls to the UNKNOWN key.
        vlBackupControl_SetTranslation(L"QT_BACKUP_BCKP_RESTORE_CAUSE_UNKNOWN", c.reason);
        model.clear();
        model.add(failed(c.cause));
        EXPECT_EQ(model.getAt(0)->getActionType(), 0x1);
        EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString::fromUtf8(c.action));
        EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString::fromUtf8(c.file));
        EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(), QString::fromUtf8(c.file));
    }
    // A restored file still reads as copied.
    auto copied = item(QStringLiteral("/home/b.txt"));
    // The same action code without an error or a cause. It is inserted above the failed row, so
    // row 0 is now this one.
    copied->setActionType(0x1);
    model.add(copied);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Copied");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "/home/b.txt");
}

TEST_F(SyncLogModelTest, FailedRowsShowTheErrorPicture)
{
    registerPictures();
    model.add(item(QStringLiteral("ok")));
    model.add(item(QStringLiteral("failed"), 456));

    const auto picture = [this](int row, int column) {
        return model.data(model.index(row, column), Qt::DecorationRole).value<QPixmap>();
    };
    const QImage error = QPixmap(":/res/images/error.png").scaled(20, 20).toImage();
    const QImage valid = QPixmap(":/res/images/backup-valid.png").scaled(20, 20).toImage();
    // Without this check, a picture missing from the resources would give a null image, and two
    // null images compare as equal.
    ASSERT_FALSE(error.isNull());
    // Row 0 is the failed entry, since it was added last. The comparison is made on images because
    // QPixmap has no comparison of its contents.
    EXPECT_EQ(picture(0, 0).size(), QSize(20, 20));
    EXPECT_EQ(picture(0, 0).toImage(), error);
    EXPECT_EQ(picture(1, 0).toImage(), valid);
    EXPECT_TRUE(picture(0, 1).isNull());
}

} // namespace
