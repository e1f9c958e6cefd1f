// The restore dialog on a screen 600 pixels high: Restore with another
// folder chosen and none given says so over the dialog, in front of it and
// on the screen, wherever the dialog stands; with the drive and the files at
// paths as long as a person's, the dialog stays on the screen and a message
// naming such a folder is read whole.

#include "LongPaths.h"
#include "logs/LogsFixture.h"

#include "engine/ActionControllerLazyFactory.h"
#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "view/backup/RestoreWidget.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

using vl::view::RestoreWidget;

class RestoreMessageFitTest : public vl::test::LogsTest
{
protected:
    void SetUp() override
    {
        LogsTest::SetUp();
        ASSERT_LT(QGuiApplication::primaryScreen()->geometry().height(), 768);
        ASSERT_TRUE(temp.isValid());
        vlBackupControl_SetDataFolder(wide(temp.filePath(QStringLiteral("engine"))).c_str());
        // A drive mounted deep, holding a folder and a file named as long as a name may be.
        const QString local = vl::test::deepFolder(temp.path(), 200) + QStringLiteral("/local");
        const QString drive = vl::test::deepFolder(temp.path(), 200, 255) + QStringLiteral("/drive");
        ASSERT_TRUE(QDir().mkpath(local + QLatin1Char('/') + vl::test::longName(255)));
        QFile file(local + QLatin1Char('/') + vl::test::longName(255) + QLatin1Char('/') + vl::test::longName(250, QLatin1Char('f')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QDir().mkpath(drive + QStringLiteral("/files"));
        vlBackupControl_SetTreeFolders(wide(local).c_str(), wide(drive).c_str());
        vl::core::ActionControllerLazyFactory::release();
        options = QSharedPointer<vl::model::BackupOptionsModel>::create();
        options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
        options->selectSyncRuleLocation(vl::model::LOCAL);
        tree = QSharedPointer<vl::model::OptionFolderTreeModelBackup>::create(
            vl::model::ETREE_SRC_DEVICE, options, true, false);
    }
    void TearDown() override
    {
        tree.reset();
        vl::core::ActionControllerLazyFactory::release();
        LogsTest::TearDown();
    }

    QTemporaryDir temp;
    QSharedPointer<vl::model::BackupOptionsModel> options;
    QSharedPointer<vl::model::OptionFolderTreeModelBackup> tree;
};

TEST_F(RestoreMessageFitTest, NoFolderGivenIsSaidOverTheDialog)
{
    RestoreWidget dialog(tree, nullptr);
    tree->InitAllFolderDisplay();
    dialog.initRestorePopup();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool low : { false, true }) {
        SCOPED_TRACE(low ? "at the bottom of the screen" : "centred");
        dialog.show();
        if (low)
            dialog.move(screen.right() - dialog.width() / 2, screen.bottom() - dialog.height() / 2);
        else
            dialog.centerScreen();
        QString place = QStringLiteral("no message");
        vl::test::MessageWatcher watcher(
            [&](vl::view::MessageDialog& message) { place = vl::test::placeOfMessage(message, dialog); });
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(watcher.texts, QStringList({ text("QT_SYNC_EXPORT_SELECT_FOLDER") }));
        EXPECT_TRUE(place.isEmpty()) << place.toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
}

// A message naming a folder at a path of 200 characters, 700 with names of
// 255, and as long as the system allows, over the dialog: read whole (or
// whole in its tool tip where shortened), and on the screen.
TEST_F(RestoreMessageFitTest, AMessageNamingADeepFolderIsReadWholeOverTheDialog)
{
    RestoreWidget dialog(tree, nullptr);
    tree->InitAllFolderDisplay();
    dialog.initRestorePopup();
    dialog.show();
    dialog.centerScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 120000));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.frameGeometry()));
    struct Case {
        const char* name;
        int length;
        int longestName;
    };
    const Case cases[] = {
        { "a drive at 200 characters", 200, 40 },
        { "names of 255", 700, 255 },
        { "4,096 bytes", 3800, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString place = vl::test::deepPath(QString(), c.length, c.longestName);
        const QString said = QStringLiteral("The files could not be restored into ") + place
            + QStringLiteral(": the folder is not there any more.");
        vl::view::MessageDialog message(&dialog);
        message.setOKCancelButton(vl::view::VlWindow::OK_BUTTON);
        message.setTypeTitleMessage(vl::view::VlWindow::ERROR_MESSAGE);
        message.setInfoText(said);
        message.setWindowModality(Qt::WindowModal);
        message.centerInParentWindow();
        message.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&message, 120000));
        auto* info = message.findChild<QLabel*>(QStringLiteral("info"));
        ASSERT_NE(info, nullptr);
        const QString cut = vl::test::cutOf(*info, message);
        EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
        const QString shown = QString(info->text()).remove(QChar(0x200B));
        const QString whole = shown.contains(place) ? shown : vl::test::tipOver(*info, info->rect().center());
        EXPECT_EQ(whole, said);
        message.close();
    }
}

} // namespace
