// The main window's actions: text, tip, icon and the receiver's slot of each.

#include "ViewFixture.h"

#include "view/shell/ActionFactory.h"

#include <QAction>

namespace {

using vl::view::ActionFactory;

// Records which of the main window's and its controller's slots ran.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Filled in call order by the slots below. Comparing the whole list with one expected name
    // catches a wrong slot, a missing connection and a doubled one in a single check.
    QStringList called;

public slots:
    // The factory receives a plain QObject pointer and cannot know this type, so the slots are
    // found by name through the meta-object. Each one records its own name, which has to stay
    // equal to the slot column of the table in the first test.
    void slot_actionOpenYouTube() { called << QStringLiteral("slot_actionOpenYouTube"); }
    void slot_actionOpenFacebook() { called << QStringLiteral("slot_actionOpenFacebook"); }
    void slot_actionOpenTwitter() { called << QStringLiteral("slot_actionOpenTwitter"); }
    void slot_actionRightClickRestore() { called << QStringLiteral("slot_actionRightClickRestore"); }
    void slot_actionOpenCurrentFolderOnPC() { called << QStringLiteral("slot_actionOpenCurrentFolderOnPC"); }
    void slot_actionOpenCurrentFolderOnDevice() { called << QStringLiteral("slot_actionOpenCurrentFolderOnDevice"); }
    void slot_actionOpenFolderOnPC() { called << QStringLiteral("slot_actionOpenFolderOnPC"); }
    void slot_actionOpenFolderOnDevice() { called << QStringLiteral("slot_actionOpenFolderOnDevice"); }
    void slot_actionOpenFileOnPC() { called << QStringLiteral("slot_actionOpenFileOnPC"); }
    void slot_actionOpenFileOnDevice() { called << QStringLiteral("slot_actionOpenFileOnDevice"); }
    void slot_actionWatchVideo() { called << QStringLiteral("slot_actionWatchVideo"); }
    void slot_actionFAQ() { called << QStringLiteral("slot_actionFAQ"); }
    void slot_actionUpdate() { called << QStringLiteral("slot_actionUpdate"); }
    void slot_actionAbout() { called << QStringLiteral("slot_actionAbout"); }
    void slot_actionRestoreMailer() { called << QStringLiteral("slot_actionRestoreMailer"); }
    void slot_actionRestoreFile() { called << QStringLiteral("slot_actionRestoreFile"); }
    void slot_actionOptionsOnline() { called << QStringLiteral("slot_actionOptionsOnline"); }
    void slot_actionOptionsLocal() { called << QStringLiteral("slot_actionOptionsLocal"); }
    // Expected by the "backup" row: actionBackup leads here, and there is no slot_actionBackup.
    void slot_actionSync() { called << QStringLiteral("slot_actionSync"); }
    void slot_actionQuit() { called << QStringLiteral("slot_actionQuit"); }
    void slot_actionChangeProfile() { called << QStringLiteral("slot_actionChangeProfile"); }
};

class ActionFactoryTest : public vl::test::ViewTest
{ };

// Calls each creator twice with the same parent and receiver: the first action is checked in full,
// the second only for being a separate object with a connection of its own.
TEST_F(ActionFactoryTest, EachActionHasItsTextsIconAndSlot)
{
    using Creator = QAction* (*)(QWidget*, QObject*);
    struct Case {
        const char* name;
        // An ordinary function pointer, so one loop can run all creators as long as they share
        // this signature.
        Creator create;
        QString text;
        // Compared with both the status tip and the tool tip, which carry the same text.
        QString tip;
        // False for the context restore, folder and file rows, whose actions must then have a null
        // icon.
        bool icon;
        // The bare slot name, without parentheses, exactly as Receiver records it.
        const char* slot;
    };
    // Both the text and the tip of the context restore row, but only the text of "restore file",
    // which has a longer tip.
    const QString restore = QStringLiteral("Restore");
    // Shared by the current folder and the folder rows: those actions read the same and can be
    // told apart only by the slot they reach.
    const QString folderPc = QStringLiteral("Open the folder on this computer");
    const QString folderDevice = QStringLiteral("Open the folder on the drive");
    // Texts are written out instead of being looked up by key, so a creator using the wrong key
    // shows up as a mismatch.
    const Case cases[] = {
        { "youtube", &ActionFactory::actionOpenYouTube, "YouTube", "YouTube", true, "slot_actionOpenYouTube" },
        { "facebook", &ActionFactory::actionOpenFacebook, "Facebook", "Facebook", true, "slot_actionOpenFacebook" },
        { "twitter", &ActionFactory::actionOpenTwitter, "Twitter", "Twitter", true, "slot_actionOpenTwitter" },
        { "context restore", &ActionFactory::actionRightClickRestore, restore, restore, false,
            "slot_actionRightClickRestore" },
        { "current folder pc", &ActionFactory::actionOpenCurrentFolderOnPC, folderPc, folderPc, false,
            "slot_actionOpenCurrentFolderOnPC" },
        { "current folder device", &ActionFactory::actionOpenCurrentFolderOnDevice, folderDevice, folderDevice, false,
            "slot_actionOpenCurrentFolderOnDevice" },
        { "folder pc", &ActionFactory::actionOpenFolderOnPC, folderPc, folderPc, false, "slot_actionOpenFolderOnPC" },
        { "folder device", &ActionFactory::actionOpenFolderOnDevice, folderDevice, folderDevice, false,
            "slot_actionOpenFolderOnDevice" },
        { "file pc", &ActionFactory::actionOpenFileOnPC, "Open the file on this computer",
            "Open the file on this computer", false, "slot_actionOpenFileOnPC" },
        { "file device", &ActionFactory::actionOpenFileOnDevice, "Open the file on the drive",
            "Open the file on the drive", false, "slot_actionOpenFileOnDevice" },
        { "video", &ActionFactory::actionWatchVideo, "Watch the video", "Watch the video", true,
            "slot_actionWatchVideo" },
        { "faq", &ActionFactory::actionFAQ, "Questions and answers", "Questions and answers", true, "slot_actionFAQ" },
        { "update", &ActionFactory::actionUpdate, "Check for updates", "Check for updates", true, "slot_actionUpdate" },
        { "about", &ActionFactory::actionAbout, "About", "About this program", true, "slot_actionAbout" },
        { "restore mailer", &ActionFactory::actionRestoreMailer, "Restore e-mail", "Restore e-mail", true,
            "slot_actionRestoreMailer" },
        { "restore file", &ActionFactory::actionRestoreFile, restore, "Restore files from the backup", true,
            "slot_actionRestoreFile" },
        { "online settings", &ActionFactory::actionOptionsOnline, "Online settings", "Settings of the online backup",
            true, "slot_actionOptionsOnline" },
        { "drive settings", &ActionFactory::actionOptionsLocal, "Drive settings", "Settings of the drive backup", true,
            "slot_actionOptionsLocal" },
        { "backup", &ActionFactory::actionBackup, "Backup", "Start a backup now", true, "slot_actionSync" },
        { "quit", &ActionFactory::actionQuit, "Quit", "Quit", true, "slot_actionQuit" },
        { "change profile", &ActionFactory::actionChangeProfile, "Change profile", "Log out and open another profile",
            true, "slot_actionChangeProfile" },
    };
    // Owns the actions made in the loop and frees them when the test ends. The receivers die
    // earlier, at the end of each pass, and Qt drops their connections then.
    QWidget parent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so the list starts empty and the counts below hold for this row alone.
        Receiver receiver;
        QAction* action = c.create(&parent, &receiver);
        // Fatal, because the lines below dereference the action; the remaining rows are then not
        // run.
        ASSERT_NE(action, nullptr);
        // The action belongs to the widget, not to the receiver, which only handles its signal.
        EXPECT_EQ(action->parent(), &parent);
        EXPECT_EQ(action->text(), c.text);
        EXPECT_EQ(action->statusTip(), c.tip);
        EXPECT_EQ(action->toolTip(), c.tip);
        // Every named picture is compiled in.
        EXPECT_EQ(!action->icon().isNull(), c.icon);
        // An icon built from a file name is not null even when the file cannot be read, so the
        // available sizes show that a picture really loaded.
        if (c.icon)
            EXPECT_FALSE(action->icon().availableSizes().isEmpty());
        // With Qt's default role, macOS may move entries with texts such as "About" or "Quit" into
        // the application menu; NoRole keeps them where they were added.
        EXPECT_EQ(action->menuRole(), QAction::NoRole);
        action->trigger();
        // The slot runs inside trigger(), so the list is complete here without an event loop.
        EXPECT_EQ(receiver.called, QStringList{ QLatin1String(c.slot) });

        // A second call makes another action, connected once as well.
        QAction* again = c.create(&parent, &receiver);
        EXPECT_NE(again, action);
        again->trigger();
        // One entry from each action's trigger. A second action connected twice would give 3, an
        // unconnected one would leave 1.
        EXPECT_EQ(receiver.called.size(), 2);
    }
}

TEST_F(ActionFactoryTest, WithoutReceiverOrSlotTheActionIsUnconnected)
{
    Receiver receiver;
    // Made without a parent, like the other two, so the test itself has to delete them.
    QAction* noReceiver = ActionFactory::actionQuit(nullptr, nullptr);
    // Has a receiver but no slot name, and this must leave the action unconnected. The key
    // resolves to the "Quit" expected below.
    QAction* noSlot = ActionFactory::newAction(nullptr, QStringLiteral("QT_BACKUP_BCKP_G_EXIT"),
        QStringLiteral("QT_BACKUP_BCKP_G_EXIT"), QString(), &receiver, nullptr);
    QAction* unknownKey = ActionFactory::newAction(
        nullptr, QStringLiteral("QT_NO_SUCH_KEY"), QStringLiteral("QT_NO_SUCH_KEY"), QString(), nullptr, nullptr);
    // Also shows that triggering an unconnected action does no harm.
    for (QAction* action : { noReceiver, noSlot, unknownKey })
        action->trigger();
    // Only noSlot was given this receiver, so an entry here could come from no other action.
    EXPECT_TRUE(receiver.called.isEmpty());
    EXPECT_EQ(noSlot->text(), QStringLiteral("Quit"));
    // A key without a text gives an empty label; the key itself is not displayed.
    EXPECT_TRUE(unknownKey->text().isEmpty());
    delete noReceiver;
    delete noSlot;
    delete unknownKey;
}

} // namespace

#include "ActionFactoryTest.moc"
