/*
 * Runs the file list model and the controller's restore calls on real backed-up files, and checks
 * the outcome in the model's rows and signals, in the journal of engine calls and in the files
 * restored. The fixture makes a small home folder, and longFolder adds a large one whose child
 * list is queued in a chosen order. A long list is read in parts from the event loop, so tests of
 * its pace turn the loop themselves. Tests that count calls clear the journal first, and queued
 * answers must be in place before the action that consumes them.
 */
#include "engine/BackupActionController.h"
#include "model/FileListModel.h"
#include "model/RestoreModel.h"
#include "model/SyncStartModel.h"
#include "model/TreeItem.h"
#include "parser/GetChildrenParser.h"

#include "TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <memory>

using vl::engine::control::callsOf;
using vl::model::FileListModel;
using vl::model::TreeItem;

namespace {

// Checks what a view relies on after every change. It also fetches more
// after every change, as a view scrolled to the end: tests of the reading
// pace go without it.
constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// Of the four files set up here, a.txt alone gets older versions, two of them, so it is the row
// that tests expand. Folders are named zeta and alpha, and files b.txt and a.txt, in reverse
// order, so that the expected rows don't just repeat the order of creation.
class FileListRestoreTest : public vl::test::TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        home = local + QStringLiteral("/home");
        backedUp(home + QStringLiteral("/b.txt"), "bee");
        backedUp(home + QStringLiteral("/a.txt"), "new");
        backedUp(home + QStringLiteral("/zeta/x.txt"), "x");
        backedUp(home + QStringLiteral("/alpha/y.txt"), "y");
        version(home + QStringLiteral("/a.txt"), QStringLiteral("20240101T100000"), "old1");
        version(home + QStringLiteral("/a.txt"), QStringLiteral("20240201T100000"), "old2");
        controller = vl::core::BackupActionController::getInstance();
    }
    // Builds an item that the list can open by its id, the "device:" prefix followed by the
    // original path; the name "f" plays no part in what the tests expect. Callers keep the item in
    // a local variable because the list is given its address.
    TreeItem folder(const QString& original)
    {
        TreeItem item(QStringLiteral("f"), true);
        item.setId(QStringLiteral("device:") + original);
        return item;
    }
    // Reads column 0 of the rows present now and does not call fetchMore, so for a long folder
    // that is still loading the result is just the part read so far. Without a parent it gives the
    // top rows; with a file's index it gives its version rows.
    QStringList names(FileListModel& list, const QModelIndex& parent = {})
    {
        QStringList out;
        for (int i = 0; i < list.rowCount(parent); ++i)
            out << list.data(list.index(i, 0, parent)).toString();
        return out;
    }
    // A folder "big" of `files` backed-up files, each with an older version,
    // and two folders. The engine lists "dirA" first and "dirB" after the
    // first `files / 2` files: a folder that only a later part brings.
    // Answers that order's ids.
    QStringList longFolder(int files)
    {
        big = home + QStringLiteral("/big");
        QStringList ids;
        const QString device = QStringLiteral("device:") + big;
        // A folder comes into the backup through a file below it, so one small file is enough to
        // make each of the two.
        for (const char* name : { "dirA", "dirB" })
            backedUp(big + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/in.txt"));
        for (int i = 0; i < files; ++i) {
            // Zero padding to four digits makes the order by name equal to the order by number:
            // f0002.txt sorts before f0010.txt.
            const QString name = QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            backedUp(big + name);
            version(big + name, QStringLiteral("20240101T100000"), "old");
            ids << device + name;
        }
        // dirB must go in before dirA is prepended, as the prepend moves everything by one. With
        // 700 files the result is dirA, f0000 to f0349, dirB at index 351, then f0350 to f0699:
        // 702 ids.
        ids.insert(files / 2, device + QStringLiteral("/dirB"));
        ids.prepend(device + QStringLiteral("/dirA"));
        QString children = QStringLiteral("<children>");
        for (const QString& id : ids)
            children += QStringLiteral("<id>") + id.toHtmlEscaped() + QStringLiteral("</id>");
        // The queued answer fixes the order in which the children are named, so tests can compare
        // the later requests with the returned ids. It has to be queued before the folder is
        // opened.
        vlBackupControl_QueueAnswer("vlBackup_GetChildren", wide(children + QStringLiteral("</children>")).c_str());
        return ids;
    }
    // Runs the event loop's turns until the list has read everything.
    static int turnsUntilLoaded(FileListModel& list)
    {
        // The limit of 1000 turns makes a list that doesn't finish fail a later check instead of
        // hanging the test. The result is 0 when nothing was loading on entry, which the engine
        // error test uses.
        int turns = 0;
        while (list.isLoading() && turns < 1000) {
            QCoreApplication::processEvents();
            ++turns;
        }
        return turns;
    }
    // The ids the engine was asked to describe, in order, over every read-items call.
    static QStringList askedIds()
    {
        QStringList asked;
        for (const auto& call : callsOf("vlBackup_ReadItems")) {
            // A new list for each call keeps the ids of one request apart from those of the next,
            // so an id found twice in the result was really asked for twice.
            QStringList ids;
            // This is EXPECT because a fatal ASSERT returns without a value, which a function with
            // a result can't do.
            EXPECT_TRUE(vl::parser::readChildIds(QString::fromStdWString(call.arguments.at(0)), ids));
            asked << ids;
        }
        return asked;
    }
    // Takes the waiting events from the engine and counts five words in their text, in a fixed
    // order that callers rely on: index 2 is FILE_NOT_FOUND. Events are consumed by the call, so a
    // test with several restores calls it after each to start the next count from zero. The count
    // is by substring, so NOT_COPIED also adds one to COPIED.
    QStringList restoreEvents()
    {
        QStringList out;
        const QString all = QString::fromWCharArray(vlBackup_GetEvents(250));
        for (const char* word : { "copy_begin", "COPIED", "FILE_NOT_FOUND", "NOT_COPIED", "copy_end" })
            out << QStringLiteral("%1=%2").arg(QLatin1String(word)).arg(all.count(QLatin1String(word)));
        return out;
    }

    // Original path of the backed-up folder. Nothing is written there on the local disk; the files
    // exist in the backup alone, which lets a test notice a restore to the wrong place.
    QString home;
    // Empty until longFolder sets it, so a test must call that before folder(big).
    QString big;
    QSharedPointer<vl::core::BackupActionController> controller;
};

TEST_F(FileListRestoreTest, FoldersComeFirstAndVersionsAreReadOnce)
{
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    const QAbstractItemModelTester tester(&list, kFatal);
    // A null item is accepted and gives an empty list, not a crash.
    list.init(nullptr);
    EXPECT_EQ(list.rowCount(), 0);
    TreeItem shown = folder(home);
    list.init(&shown);
    EXPECT_EQ(names(list), QStringList({ "alpha", "zeta", "a.txt", "b.txt" }));
    EXPECT_EQ(list.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("Name")));
    EXPECT_FALSE(list.headerData(3, Qt::Horizontal).isValid());
    // Children hang from column 0 alone. Column 1 of the same row must report none, or a view
    // would show the subtree twice.
    EXPECT_EQ(list.rowCount(list.index(0, 1)), 0);

    // Row 2 is a.txt, the first file after the two folders alpha and zeta.
    const QModelIndex a = list.index(2, 0);
    EXPECT_EQ(list.rowCount(a), 1); // one placeholder stands for the versions until read
    vlBackupControl_ClearJournal();
    list.slot_expanded(a);
    // The second expansion must use the versions already read; the journal, cleared just before,
    // may show a single request for both.
    list.slot_expanded(a);
    ASSERT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 1u);
    EXPECT_EQ(names(list, a), QStringList({ "a.txt", "a.txt" }));
    EXPECT_EQ(list.parent(list.index(1, 0, a)), a);
    EXPECT_FALSE(list.data(list.index(0, 1, a)).toString().isEmpty()); // the version's date

    // Showing another folder replaces everything, announced.
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    // Nothing was backed up under this path, so the new folder has no rows and just the removal is
    // announced. The four old rows must go in one range, hence one signal.
    TreeItem empty = folder(home + QStringLiteral("/nothing"));
    list.slot_getFileList(&empty);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(FileListRestoreTest, DoubleClickOpensAFolderRowOrAsksToOpenAFile)
{
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    const QAbstractItemModelTester tester(&list, kFatal);
    TreeItem shown = folder(home);
    list.init(&shown);
    QSignalSpy selected(&list, &FileListModel::signal_fileSelected);
    QSignalSpy open(&list, &FileListModel::signal_openFileOnDevice);
    // Row 3 is b.txt, a file: the list asks for it to be opened and keeps its rows. Row 0 below is
    // a folder, which replaces the rows. Both count as a selection, so the selected signal comes
    // twice and the open signal once.
    list.slot_doubleClicked(list.index(3, 0));
    EXPECT_EQ(open.count(), 1);
    list.slot_doubleClicked(list.index(0, 0)); // "alpha", a row of the list itself
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(names(list), QStringList({ "y.txt" }));
}

// The spy keeps the raw item pointers that the signal carried, and they are read after opening
// alpha has replaced the rows they came from. The model therefore has to keep replaced items alive
// for a while; freeing them along with the rows would leave these pointers dangling.
TEST_F(FileListRestoreTest, SelectedItemsOutliveTheFolderTheyOpen)
{
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    const QAbstractItemModelTester tester(&list, kFatal);
    TreeItem shown = folder(home);
    list.init(&shown);
    QSignalSpy selected(&list, &FileListModel::signal_fileSelected);
    list.slot_fileSelected(list.index(3, 0)); // "b.txt" pressed
    // Row 0 below a.txt is still the placeholder here, as the file has not been expanded. The
    // selection must nevertheless give a version item with a usable id and with a.txt as its
    // parent.
    list.slot_fileSelected(list.index(0, 0, list.index(2, 0))); // the versions of "a.txt", not read yet
    list.slot_doubleClicked(list.index(0, 0)); // "alpha" opened in the list
    ASSERT_EQ(selected.count(), 3);

    // Whoever remembered a selection may still use it while the opened folder is shown.
    const auto* pressed = selected.at(0).at(0).value<TreeItem*>();
    const auto* version = selected.at(1).at(0).value<TreeItem*>();
    const auto* opened = selected.at(2).at(0).value<TreeItem*>();
    EXPECT_EQ(pressed->getName(), "b.txt");
    EXPECT_TRUE(pressed->isFile());
    // Fatal checks come before the dereference, so a null pointer ends the test with a message.
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->getId().contains(QLatin1String("a.txt")));
    ASSERT_NE(version->parent(), nullptr);
    EXPECT_EQ(version->parent()->getName(), "a.txt");
    EXPECT_EQ(opened->getName(), "alpha");
    EXPECT_FALSE(opened->isFile());
    EXPECT_EQ(names(list), QStringList({ "y.txt" }));
}

TEST_F(FileListRestoreTest, LargeFolderIsHandedToTheViewAsItScrolls)
{
    // This local variable hides the fixture's member of the same name; longFolder is not used here
    // and the engine answers with its own child list.
    const QString big = home + QStringLiteral("/big");
    for (int i = 0; i < 700; ++i)
        backedUp(big + QStringLiteral("/file%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    backedUp(big + QStringLiteral("/zz/inner.txt"));
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    TreeItem shown = folder(big);
    list.init(&shown);

    // 700 files and the folder zz make 701 entries. The first part must hold some of them but not
    // all, otherwise the fetching below would prove nothing.
    const int first = list.rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 701);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), "zz"); // the folder first, whatever the engine's order
    EXPECT_TRUE(list.canFetchMore({}));
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // Fetching in a loop does what a view does when scrolled down, without turning the event loop:
    // each call has to make progress by itself or the loop would not end.
    while (list.canFetchMore({}))
        list.fetchMore({});
    EXPECT_EQ(list.rowCount(), 701);
    EXPECT_FALSE(inserted.isEmpty());
    EXPECT_EQ(inserted.first().at(1).toInt(), first); // appended after the rows already shown
    // Row 1 is the first file and row 700 the last, from a later part. Their equal text in column
    // 2 shows that late rows are filled in like the early ones.
    EXPECT_EQ(list.data(list.index(700, 2)).toString(), list.data(list.index(1, 2)).toString());
}

TEST_F(FileListRestoreTest, LongFolderArrivesWholeAPartAtATimeFoldersFirst)
{
    const QStringList engineOrder = longFolder(700);
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    QSignalSpy loaded(&list, &FileListModel::signal_listLoaded);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    TreeItem shown = folder(big);
    list.init(&shown);

    // A first screen at once, the rest later.
    const int first = list.rowCount();
    EXPECT_GT(first, 30);
    // dirB has index 351 in the engine's order, so a first part below 351 entries can't contain it
    // yet. The test needs that, as it checks how a late folder is put in.
    EXPECT_LT(first, 351);
    EXPECT_TRUE(list.isLoading());
    EXPECT_TRUE(list.canFetchMore({}));
    EXPECT_EQ(names(list).first(), "dirA");
    EXPECT_EQ(names(list).at(1), "f0000.txt");

    // A loaded row expands while the rest is read; its version row follows it down.
    const QModelIndex file = list.index(1, 0);
    list.slot_expanded(file);
    // A persistent index is needed because the row of the file changes from 1 to 2 when dirB goes
    // in above it. A plain index would be stale by then.
    const QPersistentModelIndex version(list.index(0, 0, file));
    ASSERT_TRUE(version.isValid());
    EXPECT_EQ(list.data(version).toString(), "f0000.txt");
    // Clearing the journal here leaves just the requests of the later parts, which the last check
    // compares with the ids after the first part.
    vlBackupControl_ClearJournal();

    EXPECT_GT(turnsUntilLoaded(list), 0);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(list.canFetchMore({}));
    QStringList expected{ "dirA", "dirB" };
    for (int i = 0; i < 700; ++i)
        expected << QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(names(list), expected);
    // The late folder went to the end of the folders, as one row.
    EXPECT_TRUE(std::any_of(inserted.cbegin(), inserted.cend(),
        [](const QList<QVariant>& args) { return args.at(1).toInt() == 1 && args.at(2).toInt() == 1; }));
    ASSERT_TRUE(version.isValid());
    EXPECT_EQ(version.parent().row(), 2);
    EXPECT_EQ(list.rowCount(version.parent()), 1);
    EXPECT_EQ(list.data(version.parent()).toString(), "f0000.txt");

    // Each entry described once, in the engine's order: the first screen's
    // entries at once, the others afterwards.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_GetChildren"), 0u);
    // One entry gives one row, so the number of rows shown first is also the number of ids already
    // described. mid(first) is thus the rest of the order, dirB included at its place among the
    // files.
    EXPECT_EQ(askedIds(), engineOrder.mid(first));
}

TEST_F(FileListRestoreTest, ViewsFindTheListConsistentWhileALaterPartBringsAFolder)
{
    longFolder(700);
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    TreeItem shown = folder(big);
    list.init(&shown);
    // Row 1 is f0000.txt, and expanding it puts a version row below it. The later insertion of
    // dirB then has to move a row that has children of its own.
    list.slot_expanded(list.index(1, 0));
    // Checks what a view relies on after every change; it fetches the rest
    // as a view scrolled to the end would.
    const QAbstractItemModelTester tester(&list, kFatal);
    turnsUntilLoaded(list);
    // Two folders and 700 files.
    EXPECT_EQ(list.rowCount(), 702);
    EXPECT_EQ(list.data(list.index(1, 0)).toString(), "dirB");
    EXPECT_EQ(list.data(list.index(0, 0, list.index(2, 0))).toString(), "f0000.txt");
}

// Here fetchMore is called again from within rowsInserted, while the model is still putting a part
// in. Such a nested call must not split a part, ask for an entry twice or report the end more than
// once.
TEST_F(FileListRestoreTest, ViewAskingForMoreWhileRowsGoInGetsEachPartWholeAndTheEndOnce)
{
    const QStringList engineOrder = longFolder(2500);
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    QSignalSpy loaded(&list, &FileListModel::signal_listLoaded);
    // A view that fetches more as soon as rows arrive, from inside the insertion.
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list, [&list](const QModelIndex& parent) {
        if (list.canFetchMore(parent))
            list.fetchMore(parent);
    });
    TreeItem shown = folder(big);
    list.init(&shown);
    turnsUntilLoaded(list);
    EXPECT_EQ(loaded.count(), 1);
    QStringList expected{ "dirA", "dirB" };
    for (int i = 0; i < 2500; ++i)
        expected << QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(names(list), expected);
    // The journal is not cleared in this test, so the requests for the first part count as well
    // and the whole order must match.
    EXPECT_EQ(askedIds(), engineOrder);
}

TEST_F(FileListRestoreTest, EntryTheEngineRepeatsIsOneRow)
{
    const QString a = QStringLiteral("device:") + home + QStringLiteral("/a.txt");
    const QString b = QStringLiteral("device:") + home + QStringLiteral("/b.txt");
    const QString alpha = QStringLiteral("device:") + home + QStringLiteral("/alpha");
    const auto childList = [](const QStringList& ids) {
        QString xml = QStringLiteral("<children>");
        for (const QString& id : ids)
            xml += QStringLiteral("<id>") + id.toHtmlEscaped() + QStringLiteral("</id>");
        return xml + QStringLiteral("</children>");
    };
    // Described twice in one answer: b.txt, a.txt, b.txt again.
    QString twice = controller->readItems(childList({ b, a }), 0, QString());
    // The lazy match stops at the first closing tag, so it takes one item and not the whole
    // answer; the dot option lets it run across line breaks.
    const QRegularExpression firstItem(
        QStringLiteral("<item>.*?</item>"), QRegularExpression::DotMatchesEverythingOption);
    const QString itemB = firstItem.match(twice).captured(0);
    ASSERT_FALSE(itemB.isEmpty());
    // Adding the copy before the closing tag gives b, a, b. The repeat is not next to its
    // original, so comparing neighbouring items would not find it.
    twice.replace(QStringLiteral("</items>"), itemB + QStringLiteral("</items>"));

    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    const QAbstractItemModelTester tester(&list, kFatal);
    struct Case {
        const char* name;
        QStringList children;
        QString described; // empty: the engine's own answer
        QStringList rows;
    };
    // Folders come first, and files keep the order of their first mention: b, alpha, b, a, alpha
    // becomes alpha, b.txt, a.txt. Files are not sorted by name, which is why b.txt stands before
    // a.txt in both cases.
    const Case cases[] = {
        { "named twice in the child list", { b, alpha, b, a, alpha }, {}, { "alpha", "b.txt", "a.txt" } },
        { "described twice", { b, a }, twice, { "b.txt", "a.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_QueueAnswer("vlBackup_GetChildren", wide(childList(c.children)).c_str());
        if (!c.described.isEmpty())
            vlBackupControl_QueueAnswer("vlBackup_ReadItems", wide(c.described).c_str());
        TreeItem shown = folder(home);
        // The same list serves both cases, so the second one also shows that ids remembered from
        // the first folder don't suppress its rows.
        list.slot_getFileList(&shown);
        turnsUntilLoaded(list);
        EXPECT_EQ(names(list), c.rows);
    }
}

// The list and its tester are held by pointers so that the test can destroy the list while a long
// folder is still being read.
TEST_F(FileListRestoreTest, AnotherFolderDropsTheLongFoldersRemainingParts)
{
    longFolder(700);
    auto list = std::make_unique<FileListModel>(vl::model::ETREE_SRC_DEVICE, nullptr);
    auto tester = std::make_unique<QAbstractItemModelTester>(list.get(), kFatal);
    TreeItem shown = folder(big);
    list->init(&shown);
    ASSERT_TRUE(list->isLoading());
    TreeItem other = folder(home);
    list->slot_getFileList(&other);
    EXPECT_FALSE(list->isLoading());
    vlBackupControl_ClearJournal();
    // Turning the loop gives a read that was left pending the chance to run and show up in the
    // journal.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 0u);
    EXPECT_EQ(names(*list), QStringList({ "alpha", "big", "zeta", "a.txt", "b.txt" }));

    // Nor does a list that goes while it reads leave anything behind.
    tester.reset(); // it reads everything, as a view scrolled to the end
    list->init(&shown);
    ASSERT_TRUE(list->isLoading());
    list.reset();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // The one call is the first part read by init just above. A second would come from a read that
    // outlived the list.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 1u);
}

TEST_F(FileListRestoreTest, EngineErrorOnALaterPartKeepsTheRowsAndStops)
{
    longFolder(700);
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    QSignalSpy loaded(&list, &FileListModel::signal_listLoaded);
    TreeItem shown = folder(big);
    list.init(&shown);
    const QStringList before = names(list);
    ASSERT_TRUE(list.canFetchMore({}));
    // Queued after init, so the error answers the request for the second part and not the first.
    vlBackupControl_QueueAnswer("vlBackup_ReadItems", L"<error code=\"1\" criticity=\"HIGH\">x</error>");
    list.fetchMore({}); // a view scrolled to the end
    EXPECT_EQ(names(list), before);
    EXPECT_FALSE(list.canFetchMore({}));
    // The end is reported on an error too, so whoever waits for the signal isn't left waiting.
    EXPECT_EQ(loaded.count(), 1);
    vlBackupControl_ClearJournal();
    // The failed list no longer counts as loading, so no turn is run; the ten turns below then
    // show that the part isn't asked for again.
    EXPECT_EQ(turnsUntilLoaded(list), 0);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 0u);

    // A child list the engine refuses gives an empty folder, with no details asked.
    TreeItem gone = folder(home + QStringLiteral("/gone"));
    list.slot_getFileList(&gone);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 0u);
}

TEST_F(FileListRestoreTest, LiveRefreshReplacesTheRowInPlace)
{
    FileListModel list(vl::model::ETREE_SRC_DEVICE, nullptr);
    const QAbstractItemModelTester tester(&list, kFatal);
    TreeItem shown = folder(home);
    list.init(&shown);
    // An id that is not in the list and a document without items must both leave the rows as they
    // are.
    QString unknown = QStringLiteral("<items><item><id>device:/nope</id></item></items>");
    list.slot_addSyncedItem(unknown);
    QString noItems = QStringLiteral("<other/>");
    list.slot_addSyncedItem(noItems);
    EXPECT_EQ(names(list), QStringList({ "alpha", "zeta", "a.txt", "b.txt" }));

    // The third version is added after the list was read, so it can reach the rows only through
    // the refresh.
    version(home + QStringLiteral("/a.txt"), QStringLiteral("20240301T100000"), "old3");
    QString answer = controller->readItems(
        QStringLiteral("<children><id>device:%1/a.txt</id></children>").arg(home.toHtmlEscaped()), 0, QString());
    // The spy starts after the list was filled and therefore counts the insertions of the refresh
    // alone.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.slot_addSyncedItem(answer);
    EXPECT_EQ(names(list), QStringList({ "alpha", "zeta", "a.txt", "b.txt" }));
    EXPECT_EQ(list.rowCount(list.index(2, 0)), 3); // versions read at once
    EXPECT_EQ(inserted.count(), 2); // the row, then its versions
}

TEST_F(FileListRestoreTest, RestoreToAnotherFolderCopiesExactlyTheChosenFiles)
{
    const QString target = temp.filePath(QStringLiteral("out"));
    auto restore = QSharedPointer<vl::model::RestoreModel>::create();
    restore->setPath(target);
    // The folder zeta is chosen but its x.txt is excluded; keep.txt, added below, shows that the
    // rest of the folder is still restored.
    restore->setTargets(QStringLiteral("<targets><target>device:%1/zeta</target>"
                                       "<target>device:%1/a.txt</target>"
                                       "<target exclude=\"true\">device:%1/zeta/x.txt</target></targets>")
                            .arg(home));
    backedUp(home + QStringLiteral("/zeta/keep.txt"), "keep");
    auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    EXPECT_TRUE(controller->restoreFromIdList(run, restore));
    // The restore runs in the background, so its files and events may be looked at only after this
    // wait.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    QStringList copied;
    QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
    // Cutting off the target path leaves names such as "/a.txt", independent of the temporary
    // folder. They are sorted because the iterator promises no order.
    while (it.hasNext())
        copied << it.next().mid(target.size());
    copied.sort();
    EXPECT_EQ(copied, QStringList({ "/a.txt", "/zeta/keep.txt" }));
    EXPECT_EQ(read(target + QStringLiteral("/a.txt")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(home)); // the original place is untouched
    EXPECT_EQ(
        restoreEvents(), QStringList({ "copy_begin=1", "COPIED=2", "FILE_NOT_FOUND=0", "NOT_COPIED=0", "copy_end=1" }));
}

TEST_F(FileListRestoreTest, RestoreOfOneVersionAndOfAMissingFile)
{
    const QString target = temp.filePath(QStringLiteral("out"));
    auto restore = QSharedPointer<vl::model::RestoreModel>::create();
    auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    restore->setPath(target);
    EXPECT_FALSE(controller->startRestoreOnFile(run, restore)); // nothing added
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartRestore"), 0u);

    controller->addItemToRestoreOnFile(QStringLiteral("x"), restore);
    controller->addItemToRestoreOnFile(QStringLiteral("version:%1/a.txt@20240101T100000").arg(home), restore);
    // Of the two ids added, "x" is in neither the device nor the version form and is not kept, so
    // index 1 stays empty.
    EXPECT_TRUE(restore->getItemAt(1).isNull());
    EXPECT_TRUE(controller->startRestoreOnFile(run, restore));
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    // The stamp after the @ picks the version: 20240101T100000 was set up with "old1", while the
    // current content is "new".
    EXPECT_EQ(read(target + QStringLiteral("/a.txt")), QByteArray("old1"));
    // The result is dropped on purpose: this empties the events so the next counts belong to the
    // next restore.
    restoreEvents();

    // The counts after this show no copied file, so the version added earlier is not restored
    // again: a started restore leaves no items behind for the next one. A missing file doesn't
    // prevent the start; it appears as an event.
    controller->addItemToRestoreOnFile(QStringLiteral("device:%1/gone.txt").arg(home), restore);
    EXPECT_TRUE(controller->startRestoreOnFile(run, restore));
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    EXPECT_EQ(
        restoreEvents(), QStringList({ "copy_begin=1", "COPIED=0", "FILE_NOT_FOUND=1", "NOT_COPIED=0", "copy_end=1" }));

    // Ids that climb out of the drive's folder name nothing.
    controller->addItemToRestoreOnFile(QStringLiteral("device:%1/../../../etc/passwd").arg(home), restore);
    EXPECT_TRUE(controller->startRestoreOnFile(run, restore));
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    EXPECT_EQ(restoreEvents()[2], QStringLiteral("FILE_NOT_FOUND=1"));
}

TEST_F(FileListRestoreTest, FileUrlsKeepSpecialCharactersOfThePath)
{
    // In a URL, % starts an escape, ? a query and # a fragment. Building one from the unescaped
    // text would cut this path short, so the test compares the path after conversion back to a
    // local file.
    const QString odd = home + QStringLiteral("/100% #1?.txt");
    backedUp(odd);
    const QUrl url = controller->getUri(QStringLiteral("device:") + odd, false, 3, false);
    EXPECT_EQ(url.toLocalFile(), drive + QStringLiteral("/files") + odd);
    // With the second argument true the result is the folder that contains the file.
    const QUrl folderUrl = controller->getUri(QStringLiteral("device:") + odd, true, 3, false);
    EXPECT_EQ(folderUrl.toLocalFile(), drive + QStringLiteral("/files") + home);
    EXPECT_TRUE(controller->getUri(QStringLiteral("device:") + odd, false, 2, false).isEmpty()); // not on disk
    EXPECT_TRUE(controller->getUri(QStringLiteral("device:") + odd, false, 1, false).isEmpty());
}

TEST_F(FileListRestoreTest, CapacityCopyAndRootIds)
{
    vl::model::BackupOptionsModel capacity;
    controller->getDeviceCapacity(&capacity, drive);
    EXPECT_GT(capacity.getDeviceCapacity(), 0u);
    EXPECT_EQ(controller->getRootId(QStringLiteral("ignored"), 4), QString());
    EXPECT_EQ(controller->getRootId(QString(), 1), QStringLiteral("dao:online-local-host"));

    EXPECT_TRUE(controller->copyFile(drive + QStringLiteral("/files"), temp.filePath(QStringLiteral("copy"))));
    // The content of the source folder lands directly under the new name, with no extra "files"
    // level between.
    EXPECT_EQ(read(temp.filePath(QStringLiteral("copy")) + home + QStringLiteral("/b.txt")), QByteArray("bee"));
    EXPECT_FALSE(controller->copyFile(temp.filePath(QStringLiteral("none")), temp.filePath(QStringLiteral("c2"))));
    // A missing source is told by the return value alone and leaves the engine's last error empty.
    EXPECT_TRUE(QString::fromWCharArray(vlBackup_GetLastError()).isEmpty());
}

TEST_F(FileListRestoreTest, DriveRefreshLeavesThePollerAsItWas)
{
    EXPECT_FALSE(controller->isPollerRunning());
    (void)controller->refrechLocalDrivesv2(true);
    EXPECT_FALSE(controller->isPollerRunning());
    controller->setupEngine();
    // With the poller running, even a refresh that the engine answers with an error must leave it
    // running.
    vlBackupControl_QueueAnswer("vlBackup_RefreshLocalDrives", L"<error code=\"1\" criticity=\"HIGH\">x</error>");
    (void)controller->refrechLocalDrivesv2(true);
    EXPECT_TRUE(controller->isPollerRunning());
    // The controller comes from getInstance, so the poller is stopped before the next test uses
    // it.
    controller->stopEngine();
}

} // namespace
