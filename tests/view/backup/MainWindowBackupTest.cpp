// The backup main window on the stand-in engine, driven as a person would:
// what it shows for a profile of this or another computer, its menus, the
// right-click menu of View Files, help links, the update check, the profile
// change and the summary's two sides.

#include "online/OnlineFixture.h"
#include "TrayIconShown.h"

#include "controller/IWindowFactory.h"
#include "core/LanguageUtils.h"
#include "controller/OnlineBackupController.h"
#include "model/SyncStartModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/TreeItem.h"
#include "platform/macos/Workspace.h"
#include "view/backup/EventLogger.h"
#include "view/backup/MainWindowBackup.h"
#include "view/backup/RestoreWidget.h"
#include "view/shell/AppWindowFactory.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/SyncLogDialog.h"
#include "view/shell/TreeViewWidget.h"
#include "vlBackup.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrlQuery>

#include <atomic>

namespace vl::test {
namespace {

using vl::view::MainWindowBackup;

// A branding whose help page address a test chooses.
class LinkBranding : public ViewBranding
{
public:
    QUrl redirect;
    int defaultTab = 0;
    bool online = true;
    bool video = true;
    QUrl getRedirectWebPage(QString origin, const QString& language) const override
    {
        if (redirect.isEmpty())
            return ViewBranding::getRedirectWebPage(origin, language);
        return redirect;
    }
    int getMainWindowDefaultTab() const override { return defaultTab; }
    bool isOnlineSupported() override { return online; }
    bool showVideo() const override { return video; }
};

// The folder a person picks in the folder chooser.
class ChosenFolderFactory : public vl::view::AppWindowFactory
{
public:
    explicit ChosenFolderFactory(QString folder)
        : m_folder(std::move(folder))
    { }
    QString getExistingDirectory(QWidget*) override { return m_folder; }

private:
    QString m_folder;
};

class MainWindowTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        OnlineViewTest::SetUp();
        linkBranding = QSharedPointer<LinkBranding>::create();
        linkBranding->line = vl::branding::IBranding::PRODUCT_LINE_BACKUP;
        linkBranding->windowPolicy = Qt::Window;
        linkBranding->popupPolicy = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        vl::branding::BrandingSingleton::setBranding(linkBranding);
        vl::controller::IWindowFactory::setInstance(QSharedPointer<vl::view::AppWindowFactory>::create());
        MainWindowBackup::setDesktopHeightReader([] { return 1024; });
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"");
        local = folder.filePath(QStringLiteral("home"));
        drive = folder.filePath(QStringLiteral("drive"));
        QDir().mkpath(local + QStringLiteral("/Letters"));
        QDir().mkpath(drive + QStringLiteral("/files"));
        vlBackupControl_SetTreeFolders(wide(folder.path()).c_str(), wide(drive).c_str());
        // Backed-up copies: a file and a folder in the same folder.
        backedUp(QStringLiteral("/report.txt"));
        backedUp(QStringLiteral("/Letters/june.txt"));
        modalCloser.setInterval(10);
        QObject::connect(&modalCloser, &QTimer::timeout, &modalCloser, [this] { closeModal(); });
    }

    void TearDown() override
    {
        modalCloser.stop();
        window.reset();
        flushPosted();
        MainWindowBackup::setDesktopHeightReader({});
        vl::controller::IWindowFactory::setInstance({});
        linkBranding.reset();
        OnlineViewTest::TearDown();
    }

    void backedUp(const QString& relative)
    {
        // The open profile's own folder on the drive holds its copies.
        const QString copy = drive + QStringLiteral("/profiles/Home/files") + local + relative;
        QDir().mkpath(QFileInfo(copy).path());
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("copy");
    }

    // A modal box is answered as a person would close it; its class is kept.
    void closeModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<vl::view::PleaseWaitDialog*>(modal))
            return;
        modals << QString::fromLatin1(modal->metaObject()->className());
        if (const auto* info = modal->findChild<QLabel*>(QStringLiteral("info")))
            modalTexts << info->text();
        windowShownUnderModal = windowShownUnderModal || (window && window->isVisible());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(0);
        else
            modal->close();
    }

    void open(bool noAutoBackup = false)
    {
        modalCloser.start();
        window = std::make_unique<MainWindowBackup>(noAutoBackup);
    }

    // The profile's stored selection: the user's folder.
    void storeSelection()
    {
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<engine isSetupDone=\"true\" doLiveSync=\"false\" doSyncInStart=\"false\" "
                                           "nbRevisionToKeep=\"0\"/><syncRules><syncRule type=\"FILE\" "
                                           "location=\"LOCAL\"><targets><target>%1</target></targets><filters/>"
                                           "</syncRule></syncRules></options></profile>")
                                .arg(local.toHtmlEscaped());
        vlBackup_UpdateCurrentProfile(wide(xml).c_str());
        vlBackup_GetEvents(250);
    }

    // The run progress dialogs that are open.
    static QList<vl::view::SyncLogDialog*> runDialogs()
    {
        QList<vl::view::SyncLogDialog*> shown;
        for (auto* dialog : topLevels<vl::view::SyncLogDialog>())
            if (dialog->isVisible())
                shown << dialog;
        return shown;
    }
    // The list's row whose name is `name`, or an invalid index.
    static QModelIndex rowNamed(const QAbstractItemModel& list, const QString& name)
    {
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.index(row, 0).data().toString() == name)
                return list.index(row, 0);
        return {};
    }

    // Double-clicks down the file list's one folder a level until `name`
    // shows, as deep as the home lies: two tries a level, as a double-click
    // right after another at the same place reads as that one's third click.
    void openDownTo(const QTreeView& list, const QString& name)
    {
        const int tries = 2 * (local.count(QLatin1Char('/')) + 1);
        for (int tried = 0; tried < tries && !rowNamed(*list.model(), name).isValid(); ++tried) {
            ASSERT_EQ(list.model()->rowCount(), 1) << listed(*list.model()).toStdString();
            QTest::mouseDClick(
                list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(0, 0)).center());
        }
    }

    // What a list holds, one row a line, for a failure to say.
    static QString listed(const QAbstractItemModel& list)
    {
        QString held = QStringLiteral("file list of %1 rows:\n").arg(list.rowCount());
        for (int row = 0; row < list.rowCount(); ++row)
            held += QStringLiteral("  %1\n").arg(list.index(row, 0).data().toString());
        return held;
    }

    // The rows a tree shows, opened folders' children indented, each with where
    // it lies in the view, for a failure to say.
    static QString shownRows(const QTreeView& tree)
    {
        QString held = QStringLiteral("tree in a %1x%2 view scrolled to (%3,%4), current %5:\n")
                           .arg(tree.viewport()->width())
                           .arg(tree.viewport()->height())
                           .arg(tree.horizontalScrollBar()->value())
                           .arg(tree.verticalScrollBar()->value())
                           .arg(tree.currentIndex().data().toString());
        for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row)) {
            int depth = 0;
            for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
                ++depth;
            const QRect rect = tree.visualRect(row);
            held += QStringLiteral("  %1%2 at (%3,%4) %5x%6\n")
                        .arg(QString(depth * 2, QLatin1Char(' ')), row.data().toString())
                        .arg(rect.x())
                        .arg(rect.y())
                        .arg(rect.width())
                        .arg(rect.height());
        }
        return held;
    }

    static bool showsText(const QWidget& widget, const QString& wanted, bool visibleNow = true)
    {
        for (const QLabel* label : widget.findChildren<QLabel*>())
            if ((!visibleNow || label->isVisibleTo(&widget)) && label->text() == wanted)
                return true;
        return false;
    }

    // The restore dialog, opened from the tool bar.
    vl::view::RestoreWidget* openRestore()
    {
        action("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE")->trigger();
        for (auto* dialog : topLevels<vl::view::RestoreWidget>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Ticks or unticks a backed-up item of the restore tree, its folders opened
    // on the way; an empty path toggles every top-level item.
    static bool toggle(vl::view::RestoreWidget& dialog, const QString& original)
    {
        auto* view = dialog.findChild<QTreeView*>();
        auto* tree = view ? dynamic_cast<vl::model::OptionFolderTreeModelBackup*>(view->model()) : nullptr;
        if (!tree)
            return false;
        if (original.isEmpty()) {
            for (int i = 0; i < tree->getRootItem()->rowCount(); ++i)
                tree->setData(tree->indexFromItem(tree->getRootItem()->child(i)), QVariant(), Qt::CheckStateRole);
            return tree->getRootItem()->rowCount() > 0;
        }
        const QString id = QStringLiteral("device:") + original;
        QStandardItem* level = tree->getRootItem();
        while (level) {
            vl::model::TreeItem* next = nullptr;
            for (int i = 0; i < level->rowCount() && !next; ++i) {
                auto* item = static_cast<vl::model::TreeItem*>(level->child(i));
                if (item->isPlaceholder())
                    continue;
                if (item->getId() == id) {
                    tree->setData(tree->indexFromItem(item), QVariant(), Qt::CheckStateRole);
                    return true;
                }
                if (id.startsWith(item->getId() + QLatin1Char('/')))
                    next = item;
            }
            if (next)
                tree->slot_expanded(tree->indexFromItem(next));
            level = next;
        }
        return false;
    }
    // Restores into `destination` what the dialog has ticked; the targets the engine was given.
    QString restoreTo(vl::view::RestoreWidget& dialog, const QString& destination)
    {
        child<QAbstractButton>(dialog, "selectRadioButton")->click();
        child<QLineEdit>(dialog, "destinationLineEdit")->setText(destination);
        vlBackupControl_ClearJournal();
        child<QPushButton>(dialog, "okButton")->click();
        const auto calls = vl::engine::control::callsOf("vlBackup_StartRestoreFromIdList");
        return calls.empty() ? QString() : QString::fromStdWString(calls.back().arguments.front());
    }

    QTabWidget* tabs() const { return child<QTabWidget>(*window, "tabWidget"); }
    QStringList tabNames() const
    {
        QStringList names;
        for (int i = 0; i < tabs()->count(); ++i)
            names << tabs()->widget(i)->objectName();
        return names;
    }
    QAction* action(const char* key) const
    {
        for (QAction* candidate : window->findChildren<QAction*>())
            if (candidate->text() == text(key) && !candidate->text().isEmpty())
                return candidate;
        return nullptr;
    }
    QWidget* toolButton(QAction* forAction) const
    {
        return window->findChild<QToolBar*>(QStringLiteral("toolBar"))->widgetForAction(forAction);
    }

    QSharedPointer<LinkBranding> linkBranding;
    QString local;
    QString drive;
    QTimer modalCloser;
    QStringList modals;
    QStringList modalTexts;
    bool windowShownUnderModal = false;
    std::unique_ptr<MainWindowBackup> window;
};

TEST_F(MainWindowTest, FormSizesAndOrderOfMenus)
{
    open();
    EXPECT_EQ(window->objectName(), QStringLiteral("MainWindowBackup"));
    EXPECT_EQ(window->size(), QSize(960, 700));
    EXPECT_EQ(window->windowTitle(), text("PRODUCTNAME"));
    EXPECT_EQ(tabNames(), (QStringList{ "tabSummary", "tabFileView", "tabOnline" }));
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(child<QWidget>(*window, "menuBar")->height(), 32);
    QStringList menus;
    for (QAction* entry : window->menuBar()->actions())
        menus << entry->menu()->objectName();
    EXPECT_EQ(menus, (QStringList{ "menuFile", "menuSettings", "menuAbout" }));
    for (const char* name : { "localBackupImg", "onlineBackupImg" }) {
        SCOPED_TRACE(name);
        auto* picture = child<QPushButton>(*window, name);
        EXPECT_TRUE(picture->isCheckable());
        EXPECT_TRUE(picture->isFlat());
        EXPECT_TRUE(picture->text().isEmpty());
        EXPECT_EQ(picture->height(), 95);
    }
    QStringList help;
    for (QAction* entry : child<QMenu>(*window, "menuAbout")->actions())
        help << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    EXPECT_EQ(help,
        (QStringList{ text("QT_BACKUP_BCKP_MAIN_INTERFACE_ABOUT_BTN"), text("QT_BACKUP_BCKP_MAIN_INTERFACE_UPDATE_BTN"),
            "-", text("QT_SYNC_MENU_FAQ"), text("QT_MENU_VIDEO") }));
    EXPECT_EQ(child<QLabel>(*window, "backupSummaryTitle")->text(),
        text("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_SUMMARY") + QStringLiteral(" Home"));
}

TEST_F(MainWindowTest, ScreenHeightChoosesTheWindowSize)
{
    struct Case {
        int height;
        QSize size;
    };
    for (const Case& c : { Case{ 767, QSize(955, 550) }, Case{ 768, QSize(960, 700) } }) {
        SCOPED_TRACE(c.height);
        MainWindowBackup::setDesktopHeightReader([height = c.height] { return height; });
        open();
        EXPECT_EQ(window->size(), c.size);
        window.reset();
    }
}

// This computer or another one, with or without an online account: the tabs,
// the tool bar and the options entries the user can reach.
TEST_F(MainWindowTest, ComputerAndOnlineAccountDecideTabsAndActions)
{
    struct Case {
        const char* name;
        bool anotherComputer;
        bool onlineAccount;
        QStringList tabs;
        bool backupButton;
        bool localOptions;
        bool onlineOptions;
        bool warned;
    };
    const QStringList three{ "tabSummary", "tabFileView", "tabOnline" };
    const Case cases[] = {
        { "this computer, no account", false, false, three, true, true, false, false },
        { "this computer, account", false, true, three, true, true, true, false },
        { "another computer, no account", true, false, { "tabSummary", "tabFileView" }, false, false, false, true },
        { "another computer, account", true, true, three, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        if (c.anotherComputer)
            makeVisiting();
        if (c.onlineAccount)
            logIn();
        modals.clear();
        windowShownUnderModal = false;
        open();
        EXPECT_EQ(tabNames(), c.tabs);
        QAction* backup = action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN");
        ASSERT_TRUE(backup);
        EXPECT_TRUE(backup->isEnabled());
        EXPECT_EQ(toolButton(backup)->isEnabled(), c.backupButton);
        EXPECT_EQ(toolButton(backup)->objectName() == QStringLiteral("BackupDisableVisit"), c.anotherComputer);
        EXPECT_EQ(action("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON")->isEnabled(), c.localOptions);
        EXPECT_EQ(action("QT_BACKUP_BCKP_ONLINE_ONLINE_SETTINGS_BUTTON")->isEnabled(), c.onlineOptions);
        EXPECT_TRUE(action("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE")->isEnabled());
        EXPECT_EQ(shownTip(backup->toolTip()),
            text(c.anotherComputer ? "QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN_VISIT"
                                   : "QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN"));
        if (c.anotherComputer)
            EXPECT_EQ(shownTip(action("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON")->toolTip()),
                text("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_OPTION_BTN_VISIT"));
        // The warning about another computer comes before the window is shown.
        EXPECT_EQ(modals.contains(QStringLiteral("vl::view::MessageDialog")), c.warned);
        EXPECT_FALSE(windowShownUnderModal);
        // The online picture follows the account on this computer only.
        EXPECT_EQ(child<QPushButton>(*window, "onlineBackupImg")->isEnabled(), c.anotherComputer || c.onlineAccount);
        window.reset();
    }
}

// Engine text in a tool tip is shown as it is, not read as markup.
TEST_F(MainWindowTest, ToolTipsShowEngineTextAsItIs)
{
    const QString typed = QStringLiteral("Back up <b>R&D</b> & \"more\" <img src=x>");
    setText("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_BACKUP_BTN", typed);
    newProfile();
    open();
    QAction* backup = action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN");
    ASSERT_TRUE(backup);
    EXPECT_EQ(shownTip(backup->toolTip()), typed);
}

TEST_F(MainWindowTest, BrandingWithoutOnlineOrVideoLeavesTheirEntriesOut)
{
    linkBranding->online = false;
    linkBranding->video = false;
    open();
    EXPECT_EQ(child<QMenu>(*window, "menuSettings")->actions().size(), 1);
    EXPECT_EQ(child<QMenu>(*window, "menuAbout")->actions().size(), 4);
    // Online state changes touch only what exists.
    emit vl::controller::OnlineBackupController::getInstance()->signal_switchOnlineState(true);
    EXPECT_TRUE(child<QPushButton>(*window, "onlineBackupImg")->isEnabled());
}

TEST_F(MainWindowTest, BrandingChoosesTheFirstTabBeforeTheOnlineTabMayGo)
{
    linkBranding->defaultTab = 2;
    open();
    EXPECT_EQ(tabs()->currentWidget()->objectName(), QStringLiteral("tabOnline"));
}

TEST_F(MainWindowTest, SummarySidesFollowTheOnlineAccount)
{
    open();
    auto* localImg = child<QPushButton>(*window, "localBackupImg");
    auto* onlineImg = child<QPushButton>(*window, "onlineBackupImg");
    auto* localBtn = child<QPushButton>(*window, "localBackupBtn");
    auto* onlineBtn = child<QPushButton>(*window, "onlineBackupBtn");
    const auto side = [&] {
        return QList<bool>{ localImg->isChecked(), localBtn->isChecked(), onlineImg->isChecked(),
            onlineBtn->isChecked() };
    };
    EXPECT_EQ(side(), (QList<bool>{ true, true, false, false }));
    EXPECT_FALSE(onlineImg->isEnabled());

    // Logged out: the online side leads to the Online tab and the drive side stays chosen.
    onlineBtn->click();
    EXPECT_EQ(tabs()->currentWidget()->objectName(), QStringLiteral("tabOnline"));
    EXPECT_EQ(side(), (QList<bool>{ true, true, false, false }));

    tabs()->setCurrentIndex(0);
    logIn();
    emit vl::controller::OnlineBackupController::getInstance()->signal_switchOnlineState(true);
    EXPECT_TRUE(onlineImg->isEnabled());
    onlineImg->click();
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(side(), (QList<bool>{ false, false, true, true }));
    localBtn->click();
    EXPECT_EQ(side(), (QList<bool>{ true, true, false, false }));
}

// What the right-click menu of View Files offers, top to bottom.
TEST_F(MainWindowTest, RightClickMenuFollowsSelectionEncryptionAndComputer)
{
    struct Case {
        const char* name;
        bool file;
        bool encrypted;
        bool anotherComputer;
        QStringList entries;
    };
    const QString fileDevice = text("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_DEVICE");
    const QString folderDevice = text("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_DEVICE");
    const QString filePc = text("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_PC");
    const QString folderPc = text("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FOLDER_PC");
    const QString restore = text("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE");
    const QString line = QStringLiteral("-");
    const Case cases[] = {
        { "file", true, false, false, { fileDevice, folderDevice, line, filePc, folderPc, line, restore } },
        { "folder", false, false, false, { folderDevice, line, folderPc, line, restore } },
        { "encrypted file", true, true, false, { filePc, folderPc, line, restore } },
        { "encrypted folder", false, true, false, { folderPc, line, restore } },
        { "file of another computer", true, false, true, { fileDevice, folderDevice, line, restore } },
        { "folder of another computer", false, false, true, { folderDevice, line, restore } },
        { "encrypted file of another computer", true, true, true, { line, restore } },
        { "encrypted folder of another computer", false, true, true, { line, restore } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        profile->setEncrypted(c.encrypted);
        if (c.anotherComputer)
            makeVisiting();
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
        tabs()->setCurrentIndex(1);
        auto* list = child<QTreeView>(*window, "fileListWidget");
        // Down the folders until the backed-up file and folder show.
        openDownTo(*list, QStringLiteral("report.txt"));
        const QModelIndex target
            = rowNamed(*list->model(), c.file ? QStringLiteral("report.txt") : QStringLiteral("Letters"));
        ASSERT_TRUE(target.isValid());

        // A left press only selects.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(target).center());
        EXPECT_FALSE(QApplication::activePopupWidget());

        QStringList shown;
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* entry : menu->actions())
                shown << (entry->isSeparator() ? line : entry->text());
            menu->close();
        });
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());
        EXPECT_EQ(shown, c.entries);
        window.reset();
    }
}

// The file list widens its date column as far as a whole date needs in the
// window's font, taking the room from the names so the columns still fit.
TEST_F(MainWindowTest, FileListShowsWholeDates)
{
    const QFont before = QApplication::font();
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(before); });
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    newProfile();
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
    tabs()->setCurrentIndex(1);
    auto* list = child<QTreeView>(*window, "fileListWidget");
    const QString file = QStringLiteral("report.txt");
    openDownTo(*list, file);
    ASSERT_TRUE(rowNamed(*list->model(), file).isValid());
    ASSERT_FALSE(list->model()->index(0, 1).data().toString().isEmpty());
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), 390 + 160);
    EXPECT_GE(list->columnWidth(1), 160);
    QStyleOptionViewItem option;
    option.initFrom(list);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex date = list->model()->index(row, 1);
        EXPECT_GE(list->columnWidth(1), list->itemDelegate()->sizeHint(option, date).width())
            << date.data().toString().toStdString();
    }
}

// In View Files the file list follows the folder tree's current folder,
// reached by the arrow keys as by a click.
TEST_F(MainWindowTest, FileListFollowsTheFolderReachedByKeyboard)
{
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
    tabs()->setCurrentIndex(1);
    auto* treeView = window->findChild<vl::view::TreeViewWidget*>();
    ASSERT_TRUE(treeView);
    auto* tree = dynamic_cast<vl::model::OptionFolderTreeModelBackup*>(treeView->model());
    ASSERT_TRUE(tree);
    auto* list = child<QTreeView>(*window, "fileListWidget");

    // Down the tree to the backed-up home folder, opened.
    const QString homeId = QStringLiteral("device:") + local;
    QModelIndex home;
    QStandardItem* level = tree->getRootItem();
    while (level && !home.isValid()) {
        vl::model::TreeItem* next = nullptr;
        for (int i = 0; i < level->rowCount() && !next; ++i) {
            auto* item = static_cast<vl::model::TreeItem*>(level->child(i));
            if (!item->isPlaceholder() && (item->getId() == homeId || homeId.startsWith(item->getId() + '/')))
                next = item;
        }
        ASSERT_TRUE(next) << "no way down to " << homeId.toStdString();
        const QModelIndex index = tree->indexFromItem(next);
        tree->slot_expanded(index);
        treeView->setExpanded(index, true);
        if (next->getId() == homeId)
            home = index;
        level = next;
    }
    // Clicked where a person sees it: brought into sight, inside the part of
    // its row the tree shows.
    treeView->scrollTo(home);
    const QRect seen = treeView->visualRect(home).intersected(treeView->viewport()->rect());
    const QString clicked
        = QStringLiteral("clicked %1 at (%2,%3)\n").arg(homeId).arg(seen.center().x()).arg(seen.center().y());
    const auto held = [&] { return (clicked + shownRows(*treeView) + listed(*list->model())).toStdString(); };
    ASSERT_FALSE(seen.isEmpty()) << held();
    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, seen.center());
    ASSERT_TRUE(rowNamed(*list->model(), QStringLiteral("report.txt")).isValid()) << held();

    treeView->setFocus();
    for (int step = 0; step < 5 && treeView->currentIndex().data().toString() != QLatin1String("Letters"); ++step)
        QTest::keyClick(treeView, Qt::Key_Down);
    ASSERT_EQ(treeView->currentIndex().data().toString(), QStringLiteral("Letters")) << held();
    EXPECT_TRUE(rowNamed(*list->model(), QStringLiteral("june.txt")).isValid()) << held();
    EXPECT_FALSE(rowNamed(*list->model(), QStringLiteral("report.txt")).isValid()) << held();

    // And back up to the home folder by keyboard.
    while (treeView->currentIndex() != home && treeView->currentIndex().isValid()
        && treeView->currentIndex().parent().isValid())
        QTest::keyClick(treeView, Qt::Key_Up);
    ASSERT_EQ(treeView->currentIndex(), home) << held();
    EXPECT_TRUE(rowNamed(*list->model(), QStringLiteral("report.txt")).isValid()) << held();
}

// "Open the file on this computer" that no program opens, or whose program
// cannot be started, is said in the window, naming the file.
TEST_F(MainWindowTest, OpeningAFileThatCannotBeOpenedIsSaid)
{
    QFile mine(local + QStringLiteral("/report.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    std::atomic<int> asked{ 0 };
    vlmac::setOpenFileHandler([&asked](const std::string&) {
        ++asked;
        return false;
    });
    const auto opener = qScopeGuard([] { vlmac::setOpenFileHandler({}); });

    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
    modalCloser.stop();
    tabs()->setCurrentIndex(1);
    auto* list = child<QTreeView>(*window, "fileListWidget");
    openDownTo(*list, QStringLiteral("report.txt"));
    const QModelIndex target = rowNamed(*list->model(), QStringLiteral("report.txt"));
    ASSERT_TRUE(target.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(target).center());

    // The menu's entry, chosen as a person would.
    QTimer::singleShot(0, window.get(), [this] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* entry : menu->actions())
            if (entry->text() == text("QT_BACKUP_BCKP_RIGHTCLICK_OPEN_FILE_PC")) {
                menu->close();
                entry->trigger();
                return;
            }
        menu->close();
    });
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());

    QStringList said;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&said] {
        auto* message = qobject_cast<vl::view::MessageDialog*>(QApplication::activeModalWidget());
        if (!message)
            return;
        for (const QLabel* label : message->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                said << QString(label->text()).remove(QChar(0x200B)); // as read, without break marks
        message->done(0);
    });
    answer.start();
    ASSERT_TRUE(waitUntil([&] { return !said.isEmpty(); }));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_TRUE(said.join('\n').contains(mine.fileName())) << said.join('\n').toStdString();
    EXPECT_TRUE(said.contains(text("QT_BACKUP_BCKP_OPEN_FAILED").arg(mine.fileName())))
        << said.join('\n').toStdString();
}

TEST_F(MainWindowTest, HelpLinksCarryTheirKeyAndTheLanguage)
{
    open();
    const std::pair<const char*, const char*> links[] = { { "slot_actionFAQ", "faq" },
        { "slot_actionWatchVideo", "demolink" }, { "slot_actionOpenYouTube", "youtubelink" },
        { "slot_actionOpenFacebook", "facebooklink" }, { "slot_actionOpenTwitter", "twitterlink" } };
    for (const auto& [slot, key] : links) {
        SCOPED_TRACE(key);
        browser.opened.clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot));
        ASSERT_EQ(browser.opened.size(), 1);
        const QUrlQuery query(browser.opened.front());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("origine")), QString::fromLatin1(key));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("language")),
            vl::core::AppActionController::getInstance()->getLanguage());
    }
}

// Only web pages leave the program, whatever address the branding gives.
TEST_F(MainWindowTest, HelpLinksOpenOnlyWebPages)
{
    open();
    const std::pair<const char*, bool> addresses[]
        = { { "https://help.example/faq", true }, { "http://help.example/faq", true },
              { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "ftp://help.example/", false } };
    for (const auto& [address, opened] : addresses) {
        SCOPED_TRACE(address);
        browser.opened.clear();
        linkBranding->redirect = QUrl(QString::fromLatin1(address));
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionFAQ"));
        EXPECT_EQ(browser.opened.size(), opened ? 1 : 0);
    }
}

TEST_F(MainWindowTest, ProfileNameIsShownAsPlainText)
{
    profile->setProfileName(QStringLiteral("<b>Anna</b> <a href=\"https://x.example\">x</a>"));
    open();
    auto* title = child<QLabel>(*window, "backupSummaryTitle");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->text().endsWith(profile->getProfileName()));
}

TEST_F(MainWindowTest, UpdateCheckIsManualIntoTheInstallFolder)
{
    open();
    vlBackupControl_ClearJournal();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionUpdate"));
    const auto calls = vl::engine::control::callsOf("vlAPP_CheckForUpdate");
    ASSERT_EQ(calls.size(), 1u);
    const auto& arguments = calls.front().arguments;
    ASSERT_EQ(arguments.size(), 10u);
    EXPECT_EQ(arguments[5], L"0");
    EXPECT_EQ(arguments[6], L"0");
    EXPECT_EQ(arguments[7], L"");
    const QString folder = QString::fromStdWString(arguments[8]);
    EXPECT_TRUE(folder.endsWith(QDir::separator() + QStringLiteral(".tmp"))) << folder.toStdString();
    EXPECT_EQ(arguments[9], L"MANUALUPDATE");
}

// Change of profile: saved, then logged off behind an overlay that blocks the
// window until the engine reports the end.
TEST_F(MainWindowTest, ChangeProfileLogsOffBehindABlockingOverlay)
{
    open();
    window->show();
    QSignalSpy changed(window.get(), &MainWindowBackup::signal_changeProfile);
    vlBackupControl_ClearJournal();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionChangeProfile"));

    std::vector<std::string> order;
    for (const auto& call : vl::engine::control::journal())
        if (call.function == "vlBackup_UpdateCurrentProfile" || call.function == "vlBackup_LogOffCurrentProfile"
            || call.function == "vlBackup_StopSync")
            order.push_back(call.function);
    // Online backup is stopped only once the engine has taken the log off.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 2),
        (std::vector<std::string>{ "vlBackup_UpdateCurrentProfile", "vlBackup_LogOffCurrentProfile" }));

    QList<vl::view::PleaseWaitDialog*> overlays;
    for (auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        if (overlay->isVisible())
            overlays << overlay;
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_TRUE(overlays.front()->isVisible());
    // Over the middle of its window, not wherever it last stood.
    EXPECT_LE((overlays.front()->geometry().center() - window->geometry().center()).manhattanLength(), 2);
    // Nothing else takes input while the log-off runs.
    EXPECT_EQ(QApplication::activeModalWidget(), overlays.front());
    EXPECT_EQ(changed.count(), 0);

    pollEngine();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_FALSE(overlays.front()->isVisible());
    // Every event of the log-off has been handled: it said so once.
    ASSERT_TRUE(polledTwice());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MainWindowTest, RefusedLogOffHidesTheOverlayAndSaysSo)
{
    open();
    window->show();
    QSignalSpy changed(window.get(), &MainWindowBackup::signal_changeProfile);
    vlBackupControl_QueueAnswer(
        "vlBackup_LogOffCurrentProfile", L"<error code=\"12\" criticity=\"HIGH\">busy</error>");
    modals.clear();
    vlBackupControl_ClearJournal();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionChangeProfile"));
    EXPECT_EQ(modals, QStringList{ QStringLiteral("vl::view::MessageDialog") });
    for (auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    // Nothing was stopped for a log off that did not happen: online backup goes on.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StopSync"), 0u);
}

// Change profile while a backup the person started goes on: the engine
// refuses, and the window gives itself back and says why. After Stop it is
// taken once the stopped run has ended.
TEST_F(MainWindowTest, ChangeProfileDuringABackupSaysWhyOrFollowsTheStop)
{
    storeSelection();
    QFile pending(local + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write("notes");
    pending.close();
    // The run stays on its first file until stopped.
    vlBackupControl_SetItemDelay(600000);
    open();
    window->show();
    // Started as the window starts it: the bridge knows the run until its end.
    vlBackupControl_ClearJournal();
    vl::core::BackupActionController::getInstance()->startSync(vl::model::ModelLazyFactory::getSyncStartModel());
    ASSERT_EQ(vlBackupControl_CallCount("vlBackup_StartSync"), 1u);
    ASSERT_EQ(vlBackupControl_PendingAnswers("vlBackup_StartSync"), 0u);
    QSignalSpy changed(window.get(), &MainWindowBackup::signal_changeProfile);
    modals.clear();
    modalTexts.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionChangeProfile"));
    EXPECT_EQ(modals, QStringList{ QStringLiteral("vl::view::MessageDialog") });
    ASSERT_EQ(modalTexts.size(), 1);
    EXPECT_TRUE(modalTexts.front().contains(QStringLiteral("a backup is in progress"))) << modalTexts.front().toStdString();
    for (auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(changed.count(), 0);

    vlBackup_StopSync(L"sync");
    modals.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionChangeProfile"));
    // The overlay says what it waits for.
    QStringList waitTexts;
    for (auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        if (auto* said = overlay->findChild<QLabel*>(QStringLiteral("pleaseWaitTxt")))
            waitTexts << said->text();
    EXPECT_EQ(waitTexts, QStringList{ text("QT_BACKUP_BCKP_LOGOFF_AFTER_RUN") });
    pollEngine();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }, 120000));
    EXPECT_TRUE(modals.isEmpty()) << modals.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(vlBackupControl_WaitForWork(120000));
    vlBackupControl_SetItemDelay(0);
}

// A log off the engine took ends when the engine says so, however long the
// run before it takes: meanwhile the window is never said refused.
TEST_F(MainWindowTest, AcceptedLogOffWaitsForTheEnginesEndAndIsNeverSaidRefused)
{
    open();
    window->show();
    // Taken, and its end not said yet.
    vlBackupControl_QueueAnswer("vlBackup_LogOffCurrentProfile", L"");
    QSignalSpy changed(window.get(), &MainWindowBackup::signal_changeProfile);
    modals.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_actionChangeProfile"));
    pollEngine();
    ASSERT_TRUE(polledTwice());
    EXPECT_TRUE(modals.isEmpty()) << modals.join(QLatin1Char(' ')).toStdString();
    int shownOverlays = 0;
    for (auto* overlay : topLevels<vl::view::PleaseWaitDialog>())
        shownOverlays += overlay->isVisible();
    EXPECT_EQ(shownOverlays, 1);
    EXPECT_EQ(changed.count(), 0);
    // The engine's end, whenever it comes, gives the profile change.
    vlBackupControl_QueueEvent(L"<event type=\"logoff_begin_event\"/><event type=\"logoff_end_event\"/>");
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_TRUE(modals.isEmpty()) << modals.join(QLatin1Char(' ')).toStdString();
}

// A backup started while the options popup is open ends the popup as cancelled.
TEST_F(MainWindowTest, BackupStartedFromTheToolBarEndsAnOpenOptionsPopup)
{
    open();
    window->show();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    vlBackupControl_ClearJournal();
    bool popupWasOpen = false;
    QTimer::singleShot(0, window.get(), [&] {
        auto* popup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        popupWasOpen = popup && popup->inherits("vl::view::AdvancedOptionsWidgetWindow");
        action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    });
    modalCloser.stop();
    action("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON")->trigger();
    EXPECT_TRUE(popupWasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(calls("vlBackup_StartSync"), 1u);
    // Cancelled: nothing was stored.
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 0u);
}

// Going to the tray hides the window; hiding it from the tray ends an open popup as cancelled.
TEST_F(MainWindowTest, TrayHidesTheWindowAndEndsAnOpenPopup)
{
    open();
    window->show();
    QSignalSpy toTray(window.get(), &MainWindowBackup::signal_hideSystemTray);
    // No icon in the tray: the window stays, nothing could bring it back.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_hideSystemTray"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(toTray.count(), 0);
    const vl::test::TrayIconShown trayIcon;
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_hideSystemTray"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(toTray.count(), 1);
    window->show();
    // With nothing open, coming back from the tray shows nothing more.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_showActiveWindow"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    vlBackupControl_ClearJournal();
    bool popupWasOpen = false;
    modalCloser.stop();
    QTimer::singleShot(0, window.get(), [&] {
        popupWasOpen = QApplication::activeModalWidget() != nullptr;
        window->hide();
        QMetaObject::invokeMethod(window.get(), "slot_hideChildrenWindows");
    });
    action("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON")->trigger();
    EXPECT_TRUE(popupWasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(calls("vlBackup_UpdateCurrentProfile"), 0u);
}

// Back up from the tool bar: the stand-in engine copies the user's files and
// the run progress dialog follows the run to its end; OK closes it without
// stopping anything and View Files is rebuilt.
TEST_F(MainWindowTest, BackupFromTheToolBarIsFollowedToItsEndInTheRunDialog)
{
    storeSelection();
    open();
    window->show();
    pollEngine();
    vlBackupControl_ClearJournal();
    action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    ASSERT_EQ(runDialogs().size(), 1);
    vl::view::SyncLogDialog* dialog = runDialogs().front();
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_TRUE(dialog->isWindow());
    ASSERT_TRUE(waitUntil([&] { return showsText(*dialog, text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END")); }));
    EXPECT_TRUE(QFile::exists(drive + QStringLiteral("/profiles/Home/files") + local + QStringLiteral("/report.txt")));

    const size_t treeReads = calls("vlBackup_GetChildren");
    const QPointer<vl::view::SyncLogDialog> gone(dialog);
    auto* ok = child<QPushButton>(*dialog, "closeSetupButton");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), text("QT_SYNC_IHM_DIALOG_OK"));
    ok->click();
    EXPECT_TRUE(runDialogs().isEmpty());
    EXPECT_GT(calls("vlBackup_GetChildren"), treeReads);
    EXPECT_EQ(calls("vlBackup_StopSync"), 0u);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
}

// A run the program did not see to its end (it was killed): at the next
// login the summary says the last backup was interrupted, not the run before
// it, until a backup ends complete.
TEST_F(MainWindowTest, SummarySaysAKilledRunWasInterruptedUntilARunEnds)
{
    storeSelection();
    // A file to copy holds the run on its first item: a run with nothing to
    // copy would end, and take its mark away, before the test reads it.
    QFile pending(local + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write("notes");
    pending.close();
    // What a killed run leaves is its mark, kept aside here before the stop removes it.
    vlBackupControl_SetItemDelay(60000);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    // Left by the run on its own thread, not by the call.
    const QDir runs(QString::fromWCharArray(vlBackupControl_GetDataFolder()) + QStringLiteral("/runs"));
    ASSERT_TRUE(waitUntil([&] { return !runs.entryList(QDir::Files).isEmpty(); }, 120000));
    QFile mark(runs.filePath(runs.entryList(QDir::Files).first()));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    const QByteArray left = mark.readAll();
    mark.close();
    vlBackup_StopSync(L"sync");
    ASSERT_TRUE(vlBackupControl_WaitForWork(120000));
    vlBackupControl_SetItemDelay(0);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(left);
    mark.close();
    // The next login opens the profile again.
    vlBackup_LogOffCurrentProfile();
    vlBackup_GetEvents(250);
    vlBackup_SetCurrentProfile(L"Home", L"");
    pollEngine();
    ASSERT_TRUE(waitUntil([&] { return profile->isLastRunInterrupted(); }));

    profile->setLastBackupDate(QStringLiteral("20261201T093000"));
    open();
    window->show();
    auto* value = child<QLabel>(*window, "lastBackupValue");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), text("QT_BACKUP_BCKP_PROFILE_LAST_RUN_INTERRUPTED"));
    // The tip names the last complete backup.
    const QString complete = vl::core::LanguageUtils::convertDateInLanguage(
        QDateTime(QDate(2026, 12, 1), QTime(9, 30)), vl::core::AppActionController::getInstance()->getLanguage());
    EXPECT_TRUE(value->toolTip().contains(complete)) << value->toolTip().toStdString();

    action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !profile->isLastRunInterrupted(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !value->text().isEmpty() && value->text() != text("QT_BACKUP_BCKP_PROFILE_LAST_RUN_INTERRUPTED"); }));
    EXPECT_TRUE(value->toolTip().isEmpty());
}

// Settings the engine made anew (its record of them was damaged) or that
// were never finished are no choice of the person's: the summary says so,
// and says nothing once the settings are the person's.
TEST_F(MainWindowTest, SummarySaysWhenTheSettingsAreNotThePersonsChoices)
{
    for (const bool setUp : { false, true }) {
        SCOPED_TRACE(setUp ? "the person's settings" : "new settings");
        profile->getOptionModel()->setSetupDone(setUp);
        open();
        window->show();
        auto* notice = child<QLabel>(*window, "settingsLostNotice");
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->isVisible(), !setUp);
        if (!setUp) {
            EXPECT_EQ(notice->text(), text("QT_BACKUP_BCKP_MAIN_INTERFACE_SETTINGS_LOST"));
            EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        }
        window.reset();
    }
}

// Only kind 1 is a restore; any other kind shows a backup.
TEST_F(MainWindowTest, RunKindChoosesTheDialogsPresentation)
{
    open();
    window->show();
    const std::pair<int, bool> kinds[] = { { 0, false }, { 5, false }, { 1, true } };
    QPointer<vl::view::SyncLogDialog> previous;
    for (const auto& [kind, restore] : kinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_openSyncLogWidget", Q_ARG(int, kind)));
        // A second run replaces the first dialog: only one is shown, the earlier one goes.
        ASSERT_EQ(runDialogs().size(), 1);
        // The engine announces the run's file part.
        vl::model::ModelLazyFactory::getSyncStartModel()->startSync(4);
        EXPECT_EQ(showsText(*runDialogs().front(), text("QT_BACKUP_BCKP_RESTORE_PANEL_STATUS_RESTORING"), false), restore);
        // The window stays usable while a run is followed.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (previous)
            ASSERT_TRUE(waitUntil([&] { return previous.isNull(); }));
        previous = runDialogs().front();
    }
}

// Closing the dialog's window stops the run first, then drops the dialog.
TEST_F(MainWindowTest, ClosingTheRunDialogStopsTheRun)
{
    open();
    window->show();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_openSyncLogWidget", Q_ARG(int, 0)));
    ASSERT_EQ(runDialogs().size(), 1);
    vlBackupControl_ClearJournal();
    runDialogs().front()->close();
    EXPECT_EQ(calls("vlBackup_StopSync"), 1u);
    EXPECT_EQ(calls("vlBackup_StopRestore"), 1u);
    EXPECT_TRUE(runDialogs().isEmpty());
}

// The run dialog goes to the tray with the window and comes back with it.
TEST_F(MainWindowTest, RunDialogFollowsTheWindowToTheTrayAndBack)
{
    const vl::test::TrayIconShown trayIcon;
    open();
    window->show();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_openSyncLogWidget", Q_ARG(int, 0)));
    const QPointer<vl::view::SyncLogDialog> dialog(runDialogs().front());
    QSignalSpy toTray(window.get(), &MainWindowBackup::signal_hideSystemTray);
    auto* tray = child<QPushButton>(*dialog, "trayButton");
    ASSERT_TRUE(tray);
    tray->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(toTray.count(), 1);
    window->show();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_showActiveWindow"));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slot_hideChildrenWindows"));
    EXPECT_FALSE(dialog->isVisible());
}

// What was ticked for one restore is not restored again by the next one: each
// restore starts from what the tree offers by itself.
TEST_F(MainWindowTest, RestoreChoicesDoNotJoinTheNextRestore)
{
    open();
    window->show();
    const QString destination = folder.filePath(QStringLiteral("restored"));
    QDir().mkpath(destination);

    vl::view::RestoreWidget* dialog = openRestore();
    ASSERT_TRUE(dialog);
    const QString offered = restoreTo(*dialog, destination);
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_FALSE(offered.contains(QStringLiteral("report.txt")));

    // Everything but the letters this time.
    dialog = openRestore();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(toggle(*dialog, local + QStringLiteral("/Letters")));
    const QString chosen = restoreTo(*dialog, destination);
    EXPECT_TRUE(chosen.contains(local + QStringLiteral("/Letters"))) << chosen.toStdString();
    EXPECT_NE(chosen, offered);

    dialog = openRestore();
    ASSERT_TRUE(dialog);
    const QString third = restoreTo(*dialog, destination);
    EXPECT_EQ(third, offered);
}

// A restore the engine starts is followed in a restore dialog and the choice
// dialog goes; a refused one says so and leaves the choice open.
TEST_F(MainWindowTest, RestoreStartedOrRefused)
{
    open();
    window->show();
    const QString destination = folder.filePath(QStringLiteral("restored"));
    QDir().mkpath(destination);

    vl::view::RestoreWidget* dialog = openRestore();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    vlBackupControl_QueueAnswer(
        "vlBackup_StartRestoreFromIdList", L"<error code=\"3\" criticity=\"HIGH\">no room</error>");
    modals.clear();
    restoreTo(*dialog, destination);
    EXPECT_EQ(modals, QStringList{ QStringLiteral("vl::view::MessageDialog") });
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(runDialogs().isEmpty());

    // Slow enough to be seen while it runs.
    vlBackupControl_SetItemDelay(300);
    restoreTo(*dialog, destination);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(runDialogs().size(), 1);
    // The engine's restore, polled, is shown as a restore.
    pollEngine();
    vl::view::SyncLogDialog* run = runDialogs().front();
    EXPECT_TRUE(waitUntil([&] { return showsText(*run, text("QT_BACKUP_BCKP_RESTORE_PANEL_STATUS_RESTORING"), false); }));
    vlBackupControl_WaitForWork(10000);
}

// A restore into another folder names, in the run panel's item log and in
// the event log, where each file went: never the backed-up file's own path,
// which would read as if it had been overwritten.
TEST_F(MainWindowTest, RestoreIntoAnotherFolderNamesWhereEachFileWent)
{
    open();
    window->show();
    const QString destination = folder.filePath(QStringLiteral("restored"));
    QDir().mkpath(destination);
    vl::view::RestoreWidget* dialog = openRestore();
    ASSERT_TRUE(dialog);
    ASSERT_FALSE(restoreTo(*dialog, destination).isEmpty()); // what the tree offers: every backed-up folder
    pollEngine();
    ASSERT_EQ(runDialogs().size(), 1);
    QString written;
    ASSERT_TRUE(waitUntil([&] {
        QDirIterator files(destination, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            if ((written = files.next()).endsWith(QStringLiteral("/Letters/june.txt")))
                return true;
        return false;
    }));

    const auto rowsOf = [](const QAbstractItemView* view) {
        QStringList texts;
        const QAbstractItemModel* model = view ? view->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->index(row, column).data().toString();
        return texts;
    };
    const auto* items = runDialogs().front()->findChild<QAbstractItemView*>(QStringLiteral("syncView"));
    ASSERT_TRUE(items);
    EXPECT_TRUE(waitUntil([&] { return rowsOf(items).contains(written); })) << rowsOf(items).join(' ').toStdString();
    const auto* log = window->findChild<QAbstractItemView*>(QStringLiteral("eventLoggerTableView"));
    ASSERT_TRUE(log);
    EXPECT_TRUE(waitUntil([&] { return rowsOf(log).contains(written); })) << rowsOf(log).join(' ').toStdString();
    const QString original = local + QStringLiteral("/Letters/june.txt");
    EXPECT_FALSE(rowsOf(items).contains(original));
    EXPECT_FALSE(rowsOf(log).contains(original));
    vlBackupControl_WaitForWork(10000);
}

// The Summary tab shows the drive's event log; the online one only on the online side.
TEST_F(MainWindowTest, EventLogsFollowTheSummarySide)
{
    logIn();
    open();
    window->show();
    const auto logs = child<QWidget>(*window, "eventLogContainer")->findChildren<vl::view::EventLogger*>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(logs.size(), 2);
    EXPECT_TRUE(logs[0]->isVisible());
    EXPECT_FALSE(logs[1]->isVisible());
    child<QPushButton>(*window, "onlineBackupBtn")->click();
    EXPECT_FALSE(logs[0]->isVisible());
    EXPECT_TRUE(logs[1]->isVisible());
    child<QPushButton>(*window, "localBackupImg")->click();
    EXPECT_TRUE(logs[0]->isVisible());
    EXPECT_FALSE(logs[1]->isVisible());
}

// Every start the engine refuses ends what the person looks at with the
// engine's reason: a run panel leaves its please-wait and says nothing was
// done and why, a restore's message names the reason instead of blaming the
// folder, the online control and the drive settings say why nothing comes.
TEST_F(MainWindowTest, EveryStartTheEngineRefusesIsSaidWithItsReason)
{
    const QString reason = QStringLiteral("A backup run or a restore is in progress");
    const std::wstring refusal = L"<error code=\"65750\" criticity=\"MEDIUM\">" + reason.toStdWString() + L"</error>";
    const QString destination = folder.filePath(QStringLiteral("restored"));
    QDir().mkpath(destination);
    vl::controller::IWindowFactory::setInstance(QSharedPointer<ChosenFolderFactory>::create(destination));
    vlBackupControl_SetOnlineSupported(1);

    // The run panel that is shown: no please-wait left, the reason said, its end buttons up.
    const auto runPanelSays = [&]() -> QString {
        const auto dialogs = runDialogs();
        if (dialogs.size() != 1)
            return QStringLiteral("%1 run panels").arg(dialogs.size());
        const auto* dialog = dialogs.front();
        if (const auto* wait = dialog->findChild<QWidget*>(QStringLiteral("preSyncWidget")); wait && wait->isVisible())
            return QStringLiteral("please wait");
        const auto* end = dialog->findChild<QWidget*>(QStringLiteral("onFinishButtonWidget"));
        if (!end || !end->isVisible())
            return QStringLiteral("no end buttons");
        const auto* outcome = dialog->findChild<QLabel*>(QStringLiteral("runOutcomeLabel"));
        return outcome && outcome->isVisible() ? QString(outcome->text()).remove(QChar(0x200B)) : QStringLiteral("no outcome");
    };
    const auto messageSays = [&]() { return modalTexts.join(QLatin1Char('|')); };
    // Selects the backed-up report in View Files and restores it from its right-click menu.
    const auto rightClickRestore = [&] {
        tabs()->setCurrentIndex(1);
        auto* list = child<QTreeView>(*window, "fileListWidget");
        openDownTo(*list, QStringLiteral("report.txt"));
        const QModelIndex target = rowNamed(*list->model(), QStringLiteral("report.txt"));
        ASSERT_TRUE(target.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(target).center());
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* restore = nullptr;
            for (QAction* entry : menu->actions())
                if (entry->text() == text("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_RESTORE"))
                    restore = entry;
            menu->close();
            if (restore)
                restore->trigger();
        });
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, list->visualRect(target).center());
    };
    const auto onlineSays = [&]() -> QString {
        const auto* message = child<QLabel>(*window, "progressMessage");
        return message ? message->text() : QStringLiteral("no online control");
    };
    QString estimateSaid;
    // Opens the drive settings and reads what stands for the size estimate, then cancels.
    const auto driveSettings = [&] {
        modalCloser.stop();
        QTimer::singleShot(0, window.get(), [&] {
            QWidget* popup = QApplication::activeModalWidget();
            const auto* label = popup ? popup->findChild<QLabel*>(QStringLiteral("sizeEstimateRefusedLabel")) : nullptr;
            estimateSaid = label && label->isVisible() ? label->text() : QStringLiteral("no refusal shown");
            if (auto* dialog = qobject_cast<QDialog*>(popup))
                dialog->done(0);
        });
        action("QT_BACKUP_BCKP_ONLINE_DRIVE_SETTINGS_BUTTON")->trigger();
        modalCloser.start();
    };

    struct Case {
        const char* name;
        const char* function; // the engine's start, answered with the refusal
        bool autoStart;       // the profile asks for a backup as the program starts
        std::function<void()> start;
        std::function<QString()> shown;
        QString heading;
    };
    const Case cases[] = {
        { "backup from the tool bar", "vlBackup_StartSync", false,
            [&] { action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger(); }, runPanelSays,
            text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP") },
        // As when the tray agent starts the program to back up.
        { "backup as the program starts", "vlBackup_StartSync", true, [] {}, runPanelSays,
            text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP") },
        { "restore from the restore dialog", "vlBackup_StartRestoreFromIdList", false,
            [&] {
                vl::view::RestoreWidget* dialog = openRestore();
                ASSERT_TRUE(dialog);
                restoreTo(*dialog, destination);
                EXPECT_TRUE(dialog->isVisible()) << "the choice stays for another try";
            },
            messageSays, text("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED") },
        { "restore from a right click", "vlBackup_StartRestore", false, rightClickRestore, messageSays,
            text("QT_BACKUP_BCKP_RESTORE_PANEL_NOTHING_RESTORED") },
        { "online backup", "vlBackup_StartSync", false,
            [&] {
                tabs()->setCurrentWidget(child<QWidget>(*window, "tabOnline"));
                auto* button = child<QPushButton>(*window, "remoteBtn");
                ASSERT_TRUE(button);
                button->click();
            },
            onlineSays, text("QT_OB_BACKUP_REFUSED") },
        { "size estimate", "vlBackup_StartSizeEstimator", false, driveSettings, [&] { return estimateSaid; },
            text("QT_BACKUP_BCKP_SIZE_ESTIMATE_REFUSED") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        profile->getOptionModel()->setAutoStartBackup(c.autoStart);
        if (QLatin1String(c.name) == QLatin1String("online backup"))
            logIn();
        modalTexts.clear();
        estimateSaid.clear();
        vlBackupControl_QueueAnswer(c.function, refusal.c_str());
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
        c.start();
        EXPECT_EQ(vlBackupControl_PendingAnswers(c.function), 0u) << "the start was asked of the engine";
        const QString shown = c.shown();
        EXPECT_TRUE(shown.contains(reason)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.heading)) << shown.toStdString();
        // Nothing says the refused start finished.
        EXPECT_FALSE(showsText(*window, text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"), false));
        for (const auto* dialog : runDialogs())
            EXPECT_FALSE(showsText(*dialog, text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_SYNC_END"), false));
        window.reset();
        flushPosted();
    }
}

// Stop during a backup, then a Backup the engine refuses: the refusal's
// panel says nothing was backed up and why, with none of the stopped run's
// figures as its own; the stopped run's end stays in sight above it.
TEST_F(MainWindowTest, StoppedRunStaysAboveTheRefusalOfTheNextBackup)
{
    storeSelection();
    for (int n = 0; n < 20; ++n) {
        QFile file(local + QStringLiteral("/doc-%1.txt").arg(n, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, char('a' + n)));
    }
    // Held once three files are dealt with, until stopped.
    vlBackupControl_HoldAfterItems(3);
    const auto cleanUp = qScopeGuard([] {
        vlBackupControl_HoldAfterItems(0);
        vlBackupControl_WaitForWork(120000);
    });
    open();
    window->show();
    pollEngine();
    const auto run = vl::model::ModelLazyFactory::getSyncStartModel();
    action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    ASSERT_EQ(runDialogs().size(), 1);
    vl::view::SyncLogDialog* stopped = runDialogs().front();
    ASSERT_TRUE(waitUntil([&] { return run->tally().done > 0; })) << "nothing was backed up before the stop";
    QTest::mouseClick(child<QPushButton>(*stopped, "stopButton"), Qt::LeftButton);
    const auto* caption = child<QLabel>(*stopped, "backupFileProgressLabel");
    ASSERT_TRUE(caption);
    const QString interrupted = text("BCKP_BACKUP_PANEL_BACKUP_INTERRUPTED");
    ASSERT_TRUE(waitUntil([&] { return caption->text().startsWith(interrupted); })) << caption->text().toStdString();
    const QString stoppedEnd = caption->text();
    const int done = run->tally().done;
    EXPECT_EQ(stoppedEnd, text("QT_BACKUP_BCKP_BACKUP_PANEL_STOPPED_FIGURES").arg(done).arg(20 - done));

    const QString reason = QStringLiteral("The drive folder is not where the profile keeps it");
    vlBackupControl_QueueAnswer("vlBackup_StartSync",
        (L"<error code=\"65758\" criticity=\"MEDIUM\">" + reason.toStdWString() + L"</error>").c_str());
    action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    ASSERT_EQ(runDialogs().size(), 1);
    const vl::view::SyncLogDialog* refused = runDialogs().front();
    ASSERT_NE(refused, stopped);
    const auto* outcome = refused->findChild<QLabel*>(QStringLiteral("runOutcomeLabel"));
    ASSERT_TRUE(outcome && outcome->isVisible());
    const QString said = QString(outcome->text()).remove(QChar(0x200B));
    EXPECT_EQ(said, text("QT_BACKUP_BCKP_BACKUP_PANEL_NOTHING_BACKED_UP") + QLatin1Char('\n') + reason);
    const auto* earlier = refused->findChild<QLabel*>(QStringLiteral("earlierRunsLabel"));
    ASSERT_TRUE(earlier && earlier->isVisible()) << "the stopped run's end is out of sight";
    EXPECT_EQ(earlier->text(), text("QT_BACKUP_BCKP_BACKUP_PANEL_RUN_BEFORE").arg(stoppedEnd));
    // Above the refusal, as a stopped run stands above the next.
    EXPECT_LT(earlier->mapTo(refused, QPoint()).y(), outcome->mapTo(refused, QPoint()).y());

    // Taken, then refused at its turn: the runs before stay above its refusal too.
    const QString away = QStringLiteral("Nothing was backed up. The drive went away.");
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"<result><status>SUCCESS</status></result>");
    vlBackupControl_QueueEvent((L"<event type=\"presync_begin\" kind=\"sync\"/><event type=\"sys_event\"><uri>"
        + away.toStdWString() + L"</uri></event><event type=\"sync_end\"><status>INTERRUPTED</status></event>")
                                   .c_str());
    action("QT_BACKUP_BCKP_MAIN_INTERFACE_BACKUP_BTN")->trigger();
    ASSERT_EQ(runDialogs().size(), 1);
    const vl::view::SyncLogDialog* atItsTurn = runDialogs().front();
    const auto* turnOutcome = atItsTurn->findChild<QLabel*>(QStringLiteral("runOutcomeLabel"));
    ASSERT_TRUE(waitUntil([&] { return turnOutcome = atItsTurn->findChild<QLabel*>(QStringLiteral("runOutcomeLabel")),
                                    turnOutcome && turnOutcome->isVisible(); }));
    EXPECT_TRUE(QString(turnOutcome->text()).remove(QChar(0x200B)).contains(QStringLiteral("The drive went away.")))
        << turnOutcome->text().toStdString();
    const auto* before = atItsTurn->findChild<QLabel*>(QStringLiteral("earlierRunsLabel"));
    ASSERT_TRUE(before && before->isVisible());
    EXPECT_TRUE(before->text().contains(reason)) << before->text().toStdString();
    EXPECT_LT(before->mapTo(atItsTurn, QPoint()).y(), turnOutcome->mapTo(atItsTurn, QPoint()).y());
}

TEST_F(MainWindowTest, ClosingTheWindowTellsItsOwner)
{
    open();
    window->show();
    QSignalSpy closed(window.get(), &MainWindowBackup::signal_windowClosed);
    window->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace vl::test
