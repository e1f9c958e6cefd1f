// The restore dialog: the location choices and their messages, the folder
// sent as its canonical path, a folder gone since it was chosen refused,
// earlier choices kept out of the next restore, and real restores of chosen
// files through the stand-in engine, compared byte for byte.

#include "CheckBoxClick.h"
#include "LogsFixture.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/RestoreModel.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"
#include "model/TreeItem.h"
#include "view/backup/RestoreWidget.h"
#include "view/shell/FileDialogs.h"
#include "view/shell/TreeViewWidget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

using vl::model::OptionFolderTreeModelBackup;
using vl::model::RestoreModel;
using vl::model::TreeItem;
using vl::view::FileDialogs;
using vl::view::RestoreWidget;

class RestoreWidgetTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_TRUE(temp.isValid());
        vlBackupControl_SetDataFolder(wide(temp.filePath(QStringLiteral("engine"))).c_str());
        local = temp.filePath(QStringLiteral("local"));
        drive = temp.filePath(QStringLiteral("drive"));
        home = local + QStringLiteral("/home");
        QDir().mkpath(local);
        QDir().mkpath(drive + QStringLiteral("/files"));
        vlBackupControl_SetTreeFolders(wide(local).c_str(), wide(drive).c_str());
        vl::core::ActionControllerLazyFactory::release();
        options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
        tree = QSharedPointer<OptionFolderTreeModelBackup>::create(vl::model::ETREE_SRC_DEVICE, options, true, false);
        FileDialogs::setExistingDirectory([this](QWidget*) {
            ++foldersAsked;
            return folderAnswer;
        });
    }
    void TearDown() override
    {
        dialog.reset();
        tree.reset();
        FileDialogs::setExistingDirectory({});
        vl::core::ActionControllerLazyFactory::release();
        LogsTest::TearDown();
    }

    // As the main window shows it for each restore.
    RestoreWidget& open()
    {
        if (!dialog) {
            dialog = std::make_unique<RestoreWidget>(tree, nullptr);
            QObject::connect(dialog.get(), &RestoreWidget::signal_restore, dialog.get(),
                [this](QSharedPointer<RestoreModel> request) { requests << request; });
        }
        tree->InitAllFolderDisplay();
        dialog->expandTree(3);
        dialog->initRestorePopup();
        dialog->show();
        return *dialog;
    }

    template <class Widget> Widget* part(const char* name) const { return child<Widget>(*dialog, name); }
    void pressOk() const { QTest::mouseClick(part<QPushButton>("okButton"), Qt::LeftButton); }
    void browse(const QString& folder)
    {
        folderAnswer = folder;
        QTest::mouseClick(part<QPushButton>("browseButton"), Qt::LeftButton);
    }

    // A backed-up copy of a file of the user's home folder.
    QByteArray backedUp(const QString& name, int size)
    {
        QByteArray content;
        for (int i = 0; i < size; ++i)
            content.append(char((i * 31 + name.size()) & 0xff));
        const QString path = drive + QStringLiteral("/files") + home + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return content;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The tree item of a backed-up original path, its folders opened on the way.
    TreeItem* itemOf(const QString& original)
    {
        const QString id = QStringLiteral("device:") + original;
        QStandardItem* level = tree->getRootItem();
        while (level) {
            TreeItem* next = nullptr;
            for (int i = 0; i < level->rowCount() && !next; ++i) {
                auto* item = static_cast<TreeItem*>(level->child(i));
                if (item->isPlaceholder())
                    continue;
                if (item->getId() == id)
                    return item;
                if (id.startsWith(item->getId() + QLatin1Char('/')))
                    next = item;
            }
            if (next)
                tree->slot_expanded(tree->indexFromItem(next));
            level = next;
        }
        return nullptr;
    }
    void tick(TreeItem* item) { tree->setData(tree->indexFromItem(item), QVariant(), Qt::CheckStateRole); }
    // Only the given files ticked.
    void choose(const QStringList& names)
    {
        for (int i = 0; i < tree->getRootItem()->rowCount(); ++i)
            tick(static_cast<TreeItem*>(tree->getRootItem()->child(i)));
        for (const QString& name : names) {
            TreeItem* item = itemOf(home + QLatin1Char('/') + name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            tick(item);
        }
    }

    // As a person does it: the row shown, then its check box clicked or
    // Space pressed on it as the current row.
    enum class By { Click, Space };
    void tickByHand(TreeItem* item, By by)
    {
        auto* view = dialog->findChild<vl::view::TreeViewWidget*>();
        ASSERT_NE(view, nullptr);
        const QModelIndex index = tree->indexFromItem(item);
        view->scrollTo(index);
        if (by == By::Space) {
            // A click on the name makes the row current; Space goes wherever the focus is.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get(), 120000));
            const QRect row = view->visualRect(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
            ASSERT_EQ(view->currentIndex(), index);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_Space);
            return;
        }
        const QRect box = vl::test::checkBoxRect(view, index);
        ASSERT_TRUE(view->viewport()->rect().contains(box.center()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
    static int state(const TreeItem* item) { return item->data(Qt::CheckStateRole).toInt(); }

    // The ticked items as the main window writes them into a request.
    QString targetsText() const
    {
        return options->getTargetsText();
    }

    // What the main window does with the request: the ticked items as its
    // targets, then the restore through the bridge.
    bool restore(const QSharedPointer<RestoreModel>& request)
    {
        request->setTargets(targetsText());
        const auto controller = vl::core::BackupActionController::getInstance();
        const bool started = controller->restoreFromIdList(QSharedPointer<vl::model::SyncStartModel>::create(), request);
        return started && vlBackupControl_WaitForWork(120000) == 1;
    }
    static QStringList filesIn(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(folder.size() + 1);
        found.sort();
        return found;
    }

    QTemporaryDir temp;
    QString local;
    QString drive;
    QString home;
    QSharedPointer<vl::model::BackupOptionsModel> options;
    QSharedPointer<OptionFolderTreeModelBackup> tree;
    std::unique_ptr<RestoreWidget> dialog;
    // What the dialog sent, in order.
    QList<QSharedPointer<RestoreModel>> requests;
    QString folderAnswer;
    int foldersAsked = 0;
};

TEST_F(RestoreWidgetTest, RestoresTheChosenFilesToAnotherFolderByteForByte)
{
    const QByteArray a = backedUp(QStringLiteral("a.bin"), 70000);
    const QByteArray b = backedUp(QStringLiteral("b.bin"), 1234);
    backedUp(QStringLiteral("c.bin"), 99);
    backedUp(QStringLiteral("sub/d.bin"), 10);
    open();
    choose({ QStringLiteral("a.bin"), QStringLiteral("b.bin") });
    const QString target = temp.filePath(QStringLiteral("restored"));
    QDir().mkpath(target);
    browse(target);
    pressOk();

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0)->getPath(), QDir(target).canonicalPath());
    ASSERT_TRUE(restore(requests.at(0)));
    EXPECT_EQ(filesIn(target), QStringList({ "a.bin", "b.bin" }));
    EXPECT_EQ(read(target + QStringLiteral("/a.bin")), a);
    EXPECT_EQ(read(target + QStringLiteral("/b.bin")), b);
    EXPECT_TRUE(dialog->isVisible()); // the owner hides it
}

// Ticking and unticking by hand, by mouse and by keyboard, ends in the
// restore of exactly the ticked file.
TEST_F(RestoreWidgetTest, PersonTicksAndUnticksRowsByClickAndSpace)
{
    for (const By by : { By::Click, By::Space }) {
        SCOPED_TRACE(by == By::Click ? "click" : "space");
        vl::test::MessageWatcher watcher; // none expected; a stray one must not hang the test
        requests.clear();
        dialog.reset();
        QDir(drive).removeRecursively();
        const QByteArray a = backedUp(QStringLiteral("a.bin"), 4321);
        backedUp(QStringLiteral("b.bin"), 10);
        open();
        choose({});
        TreeItem* item = itemOf(home + QStringLiteral("/a.bin"));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(state(item), Qt::Unchecked);

        tickByHand(item, by);
        item = itemOf(home + QStringLiteral("/a.bin"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(state(item), Qt::Checked);
        tickByHand(item, by);
        item = itemOf(home + QStringLiteral("/a.bin"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(state(item), Qt::Unchecked);
        tickByHand(item, by);

        const QString target = temp.filePath(by == By::Click ? QStringLiteral("clicked") : QStringLiteral("spaced"));
        QDir().mkpath(target);
        browse(target);
        pressOk();
        ASSERT_EQ(requests.size(), 1);
        ASSERT_TRUE(restore(requests.at(0)));
        EXPECT_EQ(filesIn(target), QStringList({ "a.bin" }));
        EXPECT_EQ(read(target + QStringLiteral("/a.bin")), a);
        EXPECT_TRUE(watcher.texts.isEmpty()) << watcher.texts.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RestoreWidgetTest, EarlierChoicesDoNotJoinTheNextRestore)
{
    backedUp(QStringLiteral("a.bin"), 10);
    backedUp(QStringLiteral("b.bin"), 20);
    const QByteArray c = backedUp(QStringLiteral("c.bin"), 30);
    open();
    const QString fresh = targetsText();

    const QString first = temp.filePath(QStringLiteral("first"));
    QDir().mkpath(first);
    choose({ QStringLiteral("a.bin"), QStringLiteral("b.bin") });
    browse(first);
    pressOk();
    ASSERT_EQ(requests.size(), 1);
    ASSERT_TRUE(restore(requests.last()));
    dialog->hide();

    // The next restore starts from the tree's own selection, as the first
    // did, not from a.bin and b.bin; then c.bin alone is chosen.
    const QString second = temp.filePath(QStringLiteral("second"));
    QDir().mkpath(second);
    open();
    EXPECT_EQ(targetsText(), fresh);
    EXPECT_TRUE(part<QLineEdit>("destinationLineEdit")->text().isEmpty());
    choose({ QStringLiteral("c.bin") });
    browse(second);
    pressOk();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0), requests.at(1)); // one request object, reused
    ASSERT_TRUE(restore(requests.last()));
    EXPECT_EQ(filesIn(second), QStringList({ "c.bin" }));
    EXPECT_EQ(read(second + QStringLiteral("/c.bin")), c);
}

TEST_F(RestoreWidgetTest, FolderGoneSinceItWasChosenIsRefused)
{
    backedUp(QStringLiteral("a.bin"), 10);
    open();
    const QString gone = temp.filePath(QStringLiteral("gone"));
    QDir().mkpath(gone);
    browse(gone);
    QDir(gone).removeRecursively();
    vl::test::MessageWatcher watcher;
    pressOk();
    EXPECT_EQ(watcher.texts, QStringList({ text("QT_BACKUP_BCKP_RESTORE_DESTINATION_ERROR") }));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(part<QLineEdit>("destinationLineEdit")->text(), gone); // the user may browse again
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartRestoreFromIdList"), 0u);
}

// The destination field is captioned as a destination and looks as read-only
// as it is: typing into it is not silently dropped, it never takes the keys.
TEST_F(RestoreWidgetTest, DestinationIsCaptionedAndLooksReadOnly)
{
    open();
    auto* caption = part<QLabel>("destinationLabel");
    auto* destination = part<QLineEdit>("destinationLineEdit");
    EXPECT_EQ(caption->text(), text("QT_ITEM_FOLDER"));
    EXPECT_NE(caption->text(), text("QT_BACKUP_BCKP_EVENTLOGGER_HEADER_TYPE"));
    EXPECT_TRUE(destination->isReadOnly());
    EXPECT_EQ(destination->focusPolicy(), Qt::NoFocus);
    QLineEdit editable;
    EXPECT_NE(destination->palette().color(QPalette::Base), editable.palette().color(QPalette::Base));
    EXPECT_EQ(destination->palette().color(QPalette::Base), destination->palette().color(QPalette::Window));
}

TEST_F(RestoreWidgetTest, LocationChoicesAndTheirMessages)
{
    open();
    auto* original = part<QRadioButton>("originalRadioButton");
    auto* other = part<QRadioButton>("selectRadioButton");
    auto* destination = part<QLineEdit>("destinationLineEdit");
    auto* otherWidgets = part<QWidget>("otherLocationWidget");
    EXPECT_TRUE(other->isChecked());
    EXPECT_TRUE(destination->text().isEmpty());
    EXPECT_TRUE(otherWidgets->isEnabled());
    EXPECT_TRUE(destination->isReadOnly());

    // No folder yet.
    {
        vl::test::MessageWatcher watcher;
        pressOk();
        EXPECT_EQ(watcher.texts, QStringList({ text("QT_SYNC_EXPORT_SELECT_FOLDER") }));
        EXPECT_TRUE(requests.isEmpty());
    }
    // The original location warns, empties and disables the folder; OK sends an empty path.
    browse(temp.path());
    {
        vl::test::MessageWatcher watcher;
        original->click();
        EXPECT_EQ(watcher.texts, QStringList({ text("QT_BCKP_RESTORE_OVER_WRITE_WARNING") }));
    }
    EXPECT_TRUE(destination->text().isEmpty());
    EXPECT_FALSE(otherWidgets->isEnabled());
    pressOk();
    pressOk();
    ASSERT_EQ(requests.size(), 2);
    const auto request = requests.at(0);
    EXPECT_EQ(requests.at(1), request);
    EXPECT_TRUE(request->getPath().isEmpty());
    EXPECT_FALSE(request->getPath().isNull());

    // Back to another folder: no warning, the folder must be chosen again.
    {
        vl::test::MessageWatcher watcher;
        other->click();
        // Taken: the fields of the other place are open again; a warning
        // would have waited for its answer inside the click.
        EXPECT_TRUE(otherWidgets->isEnabled());
        EXPECT_TRUE(watcher.texts.isEmpty());
    }
    EXPECT_TRUE(destination->text().isEmpty());

    // A folder reached through a symbolic link is sent without it; a cancelled choice keeps the folder.
    const QString real = temp.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    const QString link = temp.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    browse(link + QStringLiteral("/../link/."));
    browse(QString());
    EXPECT_EQ(foldersAsked, 3);
    pressOk();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(request->getPath(), QDir(real).canonicalPath());
}

// Restore with no folder given says so over the dialog, in front of it,
// where the dialog stands on the screen.
TEST_F(RestoreWidgetTest, NoFolderGivenIsSaidOverTheDialog)
{
    for (const QPoint corner : { QPoint(0, 0), QPoint(900, 700) }) {
        SCOPED_TRACE(corner.y());
        open().move(corner);
        QString place = QStringLiteral("no message");
        vl::test::MessageWatcher watcher(
            [&](vl::view::MessageDialog& message) { place = vl::test::placeOfMessage(message, *dialog); });
        pressOk();
        EXPECT_EQ(watcher.texts, QStringList({ text("QT_SYNC_EXPORT_SELECT_FOLDER") }));
        EXPECT_TRUE(place.isEmpty()) << place.toStdString();
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(RestoreWidgetTest, ClosingHidesWithoutQuittingAndTextsFollowTheLanguage)
{
    open();
    QSignalSpy closed(dialog.get(), &vl::view::VlWindow::signal_windowClosed);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(closed.count(), 0);

    EXPECT_EQ(part<QPushButton>("okButton")->text(), text("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"));
    EXPECT_EQ(part<QPushButton>("rejectButton")->text(), text("BCKP_G_CANCEL"));
    setText("QT_BCKP_RESTORE_ADVANCED_LOCATION", QStringLiteral("Vers un autre dossier"));
    setText("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE", QStringLiteral("Restaurer"));
    QMetaObject::invokeMethod(dialog.get(), "slot_localize");
    EXPECT_EQ(part<QRadioButton>("selectRadioButton")->text(), "Vers un autre dossier");
    EXPECT_NE(part<QPushButton>("okButton")->text(), "Restaurer");

    // Cancel hides and sends nothing.
    open();
    QTest::mouseClick(part<QPushButton>("rejectButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(requests.isEmpty());
}

} // namespace
