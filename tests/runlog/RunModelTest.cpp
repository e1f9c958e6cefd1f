#include "model/SyncStartModel.h"
#include "model/SyncedItem.h"

#include "RunLogFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using vl::model::SSEP_syncType_t;
using vl::model::SyncedItem;
using vl::model::SyncStartModel;

namespace {

TEST(SyncedItem, NewItemIsUnnamedAndUnknown)
{
    const SyncedItem item;
    EXPECT_EQ(item.getDiplayName(), "NoName");
    EXPECT_EQ(item.getActionType(), 0);
    EXPECT_EQ(item.getErrorCode(), 0);
    EXPECT_EQ(item.getType(), 0);
    EXPECT_EQ(item.getTranslatableActionType(), "QT_SYNC_OS_UNKNOWN_ERROR");
    EXPECT_EQ(item.getTranslatableType(), "QT_SYNC_OS_UNKNOWN_ERROR");
}

TEST(SyncedItem, TypeWordGivesKeyAndBitByFirstWordFound)
{
    struct Case {
        const char* type;
        const char* key;
        int bit;
    };
    const Case cases[] = {
        { "ITEM_BOOKMARK", "QT_ITEM_BOOKMARK", 0x400 },
        { "ITEM_CALENDAR", "QT_ITEM_CALENDAR", 0x40 },
        { "ITEM_CONTACT", "QT_ITEM_CONTACT", 0x4 },
        { "ITEM_FILE", "QT_ITEM_FILE", 0x200 },
        { "ITEM_FOLDER", "QT_ITEM_FOLDER", 0x8 },
        { "ITEM_MAIL", "QT_ITEM_MAIL", 0x2 },
        { "ITEM_NOTES", "QT_ITEM_NOTE", 0x20 },
        { "ITEM_POST", "QT_ITEM_POST", 0x4000 },
        { "ITEM_TASK", "QT_ITEM_TASK", 0x80 },
        { "ITEM_FOLDER ITEM_FILE", "QT_ITEM_FILE", 0x200 },
        { "x ITEM_MAIL ITEM_CALENDAR", "QT_ITEM_CALENDAR", 0x40 },
        { "ITEM_NOTE", "QT_SYNC_OS_UNKNOWN_ERROR", 0 },
        { "item_file", "QT_SYNC_OS_UNKNOWN_ERROR", 0 },
        { "", "QT_SYNC_OS_UNKNOWN_ERROR", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SyncedItem item;
        item.setType(QString::fromLatin1(c.type));
        EXPECT_EQ(item.getTranslatableType(), c.key);
        EXPECT_EQ(item.getType(), c.bit);
    }
}

TEST(SyncedItem, ActionCodeGivesKeyByExactMatch)
{
    struct Case {
        int code;
        const char* key;
    };
    const Case cases[] = {
        { 1, "QT_SYNC_DIALOG_LOG_COPY" },
        { 0x10, "QT_SYNC_BUTTON_FIND" },
        { 0x40, "menus.menuPrincipal.download" },
        { 0x80, "QT_SYNC_ACTION_INSTALL" },
        { 0x101, "QT_BACKUP_BCKP_BACKUP_PANEL_STATUS_BACKEDUP" },
        { 0x104, "QT_BCKP_ACTION_DELETING" },
        { 0x108, "BCKP_BACKUP_PANEL_STATUS_ERROR" },
        { 0x109, "BCKP_BACKUP_PANEL_STATUS_ERROR_DISK_FULL" },
        { -1, "QT_SYNC_OS_UNKNOWN_ERROR" },
        { 0, "QT_SYNC_OS_UNKNOWN_ERROR" },
        { 3, "QT_SYNC_OS_UNKNOWN_ERROR" },
        { 0x30, "QT_SYNC_OS_UNKNOWN_ERROR" },
        { 0x200, "QT_SYNC_OS_UNKNOWN_ERROR" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SyncedItem item;
        item.setActionType(c.code);
        EXPECT_EQ(item.getTranslatableActionType(), c.key);
    }
}

class SyncStartModelTest : public vl::test::RunLogFixture
{
protected:
    SyncStartModel model;
    vl::test::RunRecorder recorder{ &model };
};

TEST_F(SyncStartModelTest, OneCounterRestartsWithEveryTotal)
{
    model.startSync(7);
    model.setMaxItem(5, vl::model::SSEP_MAILER);
    model.setNewProgession(1, vl::model::SSEP_MAILER);
    model.setNewProgession(1, vl::model::SSEP_MAILER);
    model.setNewProgession(0, vl::model::SSEP_MAILER);
    model.setMaxItem(7, vl::model::SSEP_FILES);
    model.setNewProgession(1, vl::model::SSEP_FILES);
    model.sendPreSyncEnd();
    model.endSync(QStringLiteral("COMPLETE"));
    EXPECT_EQ(recorder.lines,
        QStringList({ "start(7)", "max(5,1)", "progress(1,1)", "progress(2,1)", "progress(2,1)", "max(7,4)",
            "progress(1,4)", "preSyncEnd", "end(COMPLETE)" }));
}

TEST_F(SyncStartModelTest, HugeIncrementsDoNotOverflow)
{
    model.setMaxItem(1, vl::model::SSEP_FILES);
    model.setNewProgession(2147483647, vl::model::SSEP_FILES);
    model.setNewProgession(2147483647, vl::model::SSEP_FILES);
    EXPECT_EQ(recorder.lines.size(), 3);
}

TEST_F(SyncStartModelTest, ItemsGoToTheRunLogNewestFirst)
{
    int rowsWhenAnnounced = -1;
    QObject::connect(&model, &SyncStartModel::signal_itemAdded, log.data(),
        [this, &rowsWhenAnnounced] { rowsWhenAnnounced = log->rowCount(); });

    SyncedItem first;
    first.setName(QStringLiteral("a.txt"));
    first.setActionType(0x100);
    model.addItemSynced(first, vl::model::SSEP_FILES);
    EXPECT_EQ(rowsWhenAnnounced, 1);

    first.setActionType(0x101);
    model.replacePrevItem(first, vl::model::SSEP_FILES);
    SyncedItem second;
    second.setName(QStringLiteral("b.txt"));
    second.setActionType(0x101);
    model.addItemSynced(second, vl::model::SSEP_FILES);

    EXPECT_EQ(logRows(), QStringList({ "b.txt|101|0", "a.txt|101|0" }));
    EXPECT_EQ(recorder.lines, QStringList({ "itemAdded", "itemAdded" }));
}

TEST_F(SyncStartModelTest, HeldItemsReachTheRunLogInOneInsertion)
{
    QSignalSpy inserted(log.data(), &QAbstractItemModel::rowsInserted);
    model.holdItems();
    SyncedItem item;
    for (const char* name : { "a.txt", "b.txt", "c.txt" }) {
        item.setName(QLatin1String(name));
        item.setActionType(0x100);
        model.addItemSynced(item, vl::model::SSEP_FILES);
    }
    item.setActionType(0x101);
    model.replacePrevItem(item, vl::model::SSEP_FILES); // "c.txt" again, while held
    EXPECT_EQ(log->rowCount(), 0);
    EXPECT_TRUE(recorder.lines.isEmpty());

    model.releaseItems();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(logRows(), QStringList({ "c.txt|101|0", "b.txt|100|0", "a.txt|100|0" }));
    EXPECT_EQ(recorder.lines, QStringList({ "itemAdded", "itemAdded", "itemAdded" }));

    // Released: items go in one by one again.
    item.setName(QStringLiteral("d.txt"));
    model.addItemSynced(item, vl::model::SSEP_FILES);
    EXPECT_EQ(log->rowCount(), 4);
}

TEST_F(SyncStartModelTest, ReplaceOnAnEmptyLogAddsSilently)
{
    SyncedItem item;
    item.setName(QStringLiteral("only"));
    model.replacePrevItem(item, vl::model::SSEP_FILES);
    EXPECT_EQ(logRows(), QStringList({ "only|0|0" }));
    EXPECT_TRUE(recorder.lines.isEmpty());
}

// The rows a run's end finds under way end with it, before the end is told:
// stopped when a stop was asked, else ended with the run; counted among the
// files not taken.
TEST_F(SyncStartModelTest, RowsUnderWayEndWithTheirRun)
{
    struct Case {
        const char* name;
        bool stop;
        const char* cause;
    };
    const Case cases[] = {
        { "stopped", true, SyncStartModel::kStoppedCause },
        { "ended of itself", false, SyncStartModel::kEndedCause },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        model.startSync(vl::model::SSEP_FILES);
        model.setMaxItem(4, vl::model::SSEP_FILES);
        SyncedItem item;
        item.setName(QStringLiteral("a.txt"));
        item.setActionType(0x100);
        model.addItemSynced(item, vl::model::SSEP_FILES);
        item.setName(QStringLiteral("b.txt"));
        item.setActionType(0x101);
        model.addItemSynced(item, vl::model::SSEP_FILES);
        // The last poll's items are held when the end comes with them.
        model.holdItems();
        item.setName(QStringLiteral("c.txt"));
        item.setActionType(0x103);
        model.addItemSynced(item, vl::model::SSEP_FILES);
        if (c.stop)
            model.stopAsked();
        QStringList rowsAtTheEnd;
        const auto connection = QObject::connect(&model, &SyncStartModel::signal_syncEnded, log.data(),
            [&] { rowsAtTheEnd = logRows(); });
        model.endSync(QStringLiteral("INTERRUPTED"));
        model.releaseItems();
        QObject::disconnect(connection);

        EXPECT_EQ(rowsAtTheEnd, QStringList({ "c.txt|108|456", "b.txt|101|0", "a.txt|108|456" }));
        for (const int row : { 0, 2 }) {
            EXPECT_EQ(log->getAt(row)->getFailureCause(), QLatin1String(c.cause));
            EXPECT_FALSE(log->getAt(row)->isUnderWay());
        }
        EXPECT_EQ(log->index(0, 0).data().toString(), QStringLiteral("Not copied"));
        EXPECT_EQ(log->index(0, 2).data().toString(),
            (c.stop ? QStringLiteral("The run was stopped") : QStringLiteral("The run ended before it was copied"))
                + QStringLiteral(": c.txt"));
        const SyncStartModel::Tally tally = model.tally();
        EXPECT_EQ(tally.done, 1);
        EXPECT_EQ(tally.failed, 2);
        EXPECT_EQ(tally.left(), 1);
    }
    // A stop asked of a run counts for that run alone.
    log->clear();
    model.startSync(vl::model::SSEP_FILES);
    SyncedItem item;
    item.setName(QStringLiteral("d.txt"));
    item.setActionType(0x100);
    model.addItemSynced(item, vl::model::SSEP_FILES);
    model.endSync(QStringLiteral("INTERRUPTED"));
    EXPECT_EQ(log->getAt(0)->getFailureCause(), QLatin1String(SyncStartModel::kEndedCause));
}

// Each run has its own tally: a refusal or an end with no begin of its own
// shows nothing of the run before; a refusal beside a run going on leaves
// that run's tally alone.
TEST_F(SyncStartModelTest, EachRunKeepsItsOwnTally)
{
    const auto stoppedRun = [this] {
        model.startSync(vl::model::SSEP_FILES);
        model.setMaxItem(30, vl::model::SSEP_FILES);
        SyncedItem item;
        item.setActionType(0x101);
        for (const char* name : { "a", "b", "c", "d", "e" }) {
            item.setName(QLatin1String(name));
            model.addItemSynced(item, vl::model::SSEP_FILES);
        }
    };
    const auto figures = [this] {
        const SyncStartModel::Tally tally = model.tally();
        return QStringLiteral("%1/%2/%3").arg(tally.done).arg(tally.failed).arg(tally.total);
    };

    stoppedRun();
    model.endSync(QStringLiteral("INTERRUPTED"));
    EXPECT_EQ(figures(), QStringLiteral("5/0/30"));
    model.refuseRun(QStringLiteral("A backup run or a restore is in progress"));
    EXPECT_EQ(figures(), QStringLiteral("0/0/0"));

    stoppedRun();
    model.endSync(QStringLiteral("INTERRUPTED"));
    // Refused at its turn: its end comes with no begin of its own.
    QString atTheEnd;
    const auto connection
        = QObject::connect(&model, &SyncStartModel::signal_syncEnded, log.data(), [&] { atTheEnd = figures(); });
    model.endSync(QStringLiteral("INTERRUPTED"));
    QObject::disconnect(connection);
    EXPECT_EQ(atTheEnd, QStringLiteral("0/0/0"));

    stoppedRun();
    model.refuseRun(QStringLiteral("busy"));
    EXPECT_EQ(figures(), QStringLiteral("5/0/30"));
    model.clearRefusal();
    model.endSync(QStringLiteral("COMPLETE"));
}

} // namespace
