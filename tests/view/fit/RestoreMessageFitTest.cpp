// The restore dialog on a screen 600 pixels high: Restore with another
// folder chosen and none given says so over the dialog, in front of it and
// on the screen, wherever the dialog stands.

#include "logs/LogsFixture.h"

#include "engine/ActionControllerLazyFactory.h"
#include "model/BackupOptionsModel.h"
#include "model/OptionFolderTreeModelBackup.h"
#include "model/SyncRule.h"
#include "view/backup/RestoreWidget.h"

#include <QDir>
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
        const QString local = temp.filePath(QStringLiteral("local"));
        const QString drive = temp.filePath(QStringLiteral("drive"));
        QDir().mkpath(local);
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

} // namespace
