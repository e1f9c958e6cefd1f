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

} // namespace
