#include "StandInDrives.h"
#include "SyncViewFixture.h"

#include "core/InstallPathSingleton.h"
#include "engine/AppActionController.h"
#include "view/shell/PushButton.h"
#include "view/sync/InstallWidgetv2.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::test::StandInDrives;
using vl::view::InstallWidgetv2;
using Drive = StandInDrives::Drive;

// The base tear-down must find no page left, hence the reset in TearDown. The spies may outlive
// the page: once their sender is gone they simply record nothing more.
class InstallWidgetv2Test : public vl::test::SyncViewTest
{
protected:
    void TearDown() override
    {
        page.reset();
        SyncViewTest::TearDown();
    }

    // A localised page whose first show lists `list`.
    void showPageOn(const QList<Drive>& list)
    {
        // A test may call this several times. Each call replaces the page and its spies, so the
        // counts start again from zero.
        page = std::make_unique<InstallWidgetv2>(nullptr);
        page->slot_localize();
        // The spies are attached before show(), because the default pick is announced during the
        // show and would otherwise be missed. For the same reason the drive list is queued before
        // it.
        selected = std::make_unique<QSignalSpy>(page.get(), &InstallWidgetv2::signal_dirSelected);
        committed = std::make_unique<QSignalSpy>(page.get(), &InstallWidgetv2::signal_dirCommited);
        cleared = std::make_unique<QSignalSpy>(page.get(), &InstallWidgetv2::signal_dirCleared);
        drives.queue(list);
        page->show();
    }

    // Reads the buttons from the row's layout rather than from the child objects. Their order is
    // therefore the order on screen, and a button already taken out of the layout but not yet
    // deleted is not counted.
    [[nodiscard]] QList<QPushButton*> driveButtons() const
    {
        QList<QPushButton*> buttons;
        auto* row = page->findChild<QWidget*>(QStringLiteral("widgetDrivesList"));
        for (int i = 0; i < row->layout()->count(); ++i)
            buttons << qobject_cast<QPushButton*>(row->layout()->itemAt(i)->widget());
        return buttons;
    }
    // Returns the labels of all checked buttons, so comparing it with a one-element list proves
    // both that the right drive is checked and that no second one is.
    [[nodiscard]] QStringList checkedButtons() const
    {
        QStringList names;
        for (auto* button : driveButtons())
            if (button->isChecked())
                names << button->text();
        return names;
    }
    [[nodiscard]] QLabel* label(const char* name) const { return page->findChild<QLabel*>(QString::fromLatin1(name)); }
    static QString translated(const char* key)
    {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    }
    static QString installPathOf(const QString& folder)
    {
        return QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath());
    }

    // Declared before the page so that it is destroyed after it.
    StandInDrives drives;
    std::unique_ptr<InstallWidgetv2> page;
    std::unique_ptr<QSignalSpy> selected;
    std::unique_ptr<QSignalSpy> committed;
    std::unique_ptr<QSignalSpy> cleared;
};

TEST_F(InstallWidgetv2Test, ShowPicksTheDefaultDrive)
{
    struct Case {
        const char* name;
        QList<Drive> list;
        QString picked; // empty: nothing
    };
    // The order of preference is the first removable drive, then the first fixed one, then
    // whatever is listed first. In the first case KEY wins from index 1 although DISK stands
    // before it, and a player gives way to a fixed drive in the same manner.
    const Case cases[] = {
        { "fixed then removable: the removable one",
            { { "DISK", "FIXED" }, { "KEY", "REMOVABLE" } }, "KEY" },
        { "two fixed: the first", { { "DISK1", "FIXED" }, { "DISK2", "FIXED" } }, "DISK1" },
        { "remote and player only: the first listed", { { "SHARE", "REMOTE" }, { "PLAYER", "MP3" } }, "SHARE" },
        { "player before a fixed drive: the fixed one", { { "PLAYER", "MP3" }, { "DISK", "FIXED" } }, "DISK" },
        { "no drive", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showPageOn(c.list);
        EXPECT_EQ(driveButtons().size(), c.list.size());
        // With no drive at all nothing is picked, and nothing is reported as cleared either, since
        // there was no earlier pick to lose. Compare AllDrivesGoneClearsThePick, where there was
        // one.
        if (c.picked.isEmpty()) {
            EXPECT_TRUE(checkedButtons().isEmpty());
            EXPECT_EQ(selected->count(), 0);
            EXPECT_EQ(cleared->count(), 0);
            EXPECT_TRUE(page->currentPath().isEmpty());
            EXPECT_EQ(label("labelName")->text(), QStringLiteral("-"));
        } else {
            EXPECT_EQ(checkedButtons(), QStringList{ c.picked });
            EXPECT_EQ(selected->count(), 1);
            EXPECT_EQ(page->currentPath(), drives.pathOf(c.picked));
            EXPECT_EQ(label("labelName")->text(), c.picked);
        }
    }
}

TEST_F(InstallWidgetv2Test, SizeTextUsesGigabytesFrom1024Megabytes)
{
    showPageOn({});
    const QString gb = translated("QT_BACKUP_BCKP_G_GB");
    const QString mb = translated("QT_BACKUP_BCKP_G_MB");
    // The input is a number of megabytes as text, shown with one decimal. From 1024 on it is
    // divided by 1024: 1536 gives 1.5 and 15258 gives 14.9, while 1023 stays in megabytes. Empty
    // or non-numeric text counts as zero instead of failing.
    const struct {
        const char* size;
        QString text;
    } cases[] = {
        { "1536", "1.5" + gb },
        { "1024", "1.0" + gb },
        { "1023", "1023.0" + mb },
        { "0.5", "0.5" + mb },
        { "15258", "14.9" + gb },
        { "0", "0.0" + mb },
        { "", "0.0" + mb },
        { "lots", "0.0" + mb },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(page->transformSize(QString::fromLatin1(c.size)), c.text);
    }
}

TEST_F(InstallWidgetv2Test, InformationRowShowsThePickedDrive)
{
    // KEY is the default pick because it is removable. The label puts the entry's last value
    // before the one ahead of it, and each gets its own unit: 700 stays in megabytes while 15258
    // becomes 14.9 gigabytes.
    showPageOn({ { "DISK", "FIXED", "Backup disk", "2048", "1024" },
        { "KEY", "REMOVABLE", "Pocket key", "15258", "700" } });
    EXPECT_EQ(label("labelDescription")->text(), QStringLiteral("Pocket key"));
    EXPECT_EQ(label("labelSize")->text(), QStringLiteral("700.0%1 / 14.9%2")
                                              .arg(translated("QT_BACKUP_BCKP_G_MB"), translated("QT_BACKUP_BCKP_G_GB")));

    QTest::mouseClick(driveButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(checkedButtons(), QStringList{ QStringLiteral("DISK") });
    EXPECT_EQ(label("labelName")->text(), QStringLiteral("DISK"));
    EXPECT_EQ(label("labelDescription")->text(), QStringLiteral("Backup disk"));
    EXPECT_EQ(label("labelSize")->text(), QStringLiteral("1.0%1 / 2.0%1").arg(translated("QT_BACKUP_BCKP_G_GB")));
    EXPECT_EQ(page->currentPath(), drives.pathOf(QStringLiteral("DISK")));
    // One announcement came from the default pick at show, the second from the click.
    EXPECT_EQ(selected->count(), 2);
}

TEST_F(InstallWidgetv2Test, EachKindHasItsLookAndTooltip)
{
    // One drive of each kind, in the same order as the table below, so a single index links the
    // drive, its button and its expected look.
    showPageOn({ { "KEY", "REMOVABLE" }, { "DISK", "FIXED" }, { "SHARE", "REMOTE" }, { "PLAYER", "MP3" } });
    const struct {
        const char* objectName;
        const char* key;
    } looks[] = {
        { "usbButtonv3", "QT_BACKUP_BCKP_INSTALL_PANEL_USB_DRIVE" },
        { "hardButtonv3", "QT_BACKUP_BCKP_INSTALL_PANEL_EXTERNAL_HARD_DRIVE" },
        { "networkButtonv3", "QT_SYNC_NETWORKDRIVE" },
        { "mp3Buttonv3", "QT_BACKUP_BCKP_INSTALL_PANEL_MP3_PLAYER" },
    };
    const auto buttons = driveButtons();
    ASSERT_EQ(buttons.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(looks[i].objectName);
        EXPECT_EQ(buttons.at(i)->objectName(), QString::fromLatin1(looks[i].objectName));
        EXPECT_EQ(buttons.at(i)->toolTip(), "<html>" + translated(looks[i].key) + "</html>");
        // The property carries the button's position in the drive list, which ties a button to its
        // drive.
        EXPECT_EQ(buttons.at(i)->property("driverIndex").toInt(), i);
        EXPECT_EQ(buttons.at(i)->size(), QSize(100, 125));
        EXPECT_TRUE(buttons.at(i)->isCheckable());
        EXPECT_TRUE(buttons.at(i)->autoExclusive());
    }
}

TEST_F(InstallWidgetv2Test, ProductLineSetsSpacersAndButtonWidth)
{
    // Width of the two outer spacers and of a drive button for each product line.
    const struct {
        vl::branding::IBranding::ProductLine line;
        int spacer;
        int buttonWidth;
    } cases[] = {
        { vl::branding::IBranding::PRODUCT_LINE_SYNC, 20, 100 },
        { vl::branding::IBranding::PRODUCT_LINE_BACKUP, 87, 120 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.line));
        // The product line has to be set before the page is made, because the page takes its
        // measures from it while it is built and shown.
        vl::test::installTestBranding()->line = c.line;
        showPageOn({ { "KEY", "REMOVABLE" } });
        auto* layout = page->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_5"));
        // Items 0 and 2 are the spacers on either side of the middle item. spacerItem() returns
        // null for any other kind of item, so a change in the layout's order breaks this line.
        EXPECT_EQ(layout->itemAt(0)->spacerItem()->sizeHint().width(), c.spacer);
        EXPECT_EQ(layout->itemAt(2)->spacerItem()->sizeHint().width(), c.spacer);
        EXPECT_EQ(driveButtons().at(0)->width(), c.buttonWidth);
    }
}

TEST_F(InstallWidgetv2Test, CommitWritesTheInstallPath)
{
    showPageOn({ { "KEY", "REMOVABLE" }, { "DISK", "FIXED" } });
    page->slot_installDriveSelected();
    EXPECT_EQ(committed->count(), 1);
    // KEY was never clicked: the default pick alone is enough to commit.
    EXPECT_EQ(vl::core::InstallPathSingleton::getInstallPath(), installPathOf(drives.pathOf(QStringLiteral("KEY"))));

    // A double click picks and commits in one go.
    QTest::mouseDClick(driveButtons().at(1), Qt::LeftButton);
    // Exactly one more than before, so the two presses of a double click do not commit twice.
    EXPECT_EQ(committed->count(), 2);
    EXPECT_EQ(page->currentPath(), drives.pathOf(QStringLiteral("DISK")));
    EXPECT_EQ(vl::core::InstallPathSingleton::getInstallPath(), installPathOf(drives.pathOf(QStringLiteral("DISK"))));
}

TEST_F(InstallWidgetv2Test, CommitWithoutAPickDoesNothing)
{
    showPageOn({});
    // The singleton may still hold a path from an earlier test, so "unchanged" is the check, not
    // "empty".
    const QString before = vl::core::InstallPathSingleton::getInstallPath();
    page->slot_installDriveSelected();
    EXPECT_EQ(committed->count(), 0);
    EXPECT_EQ(vl::core::InstallPathSingleton::getInstallPath(), before);
}

TEST_F(InstallWidgetv2Test, RefreshRebuildsAndPicksTheDefaultAgain)
{
    showPageOn({ { "KEY", "REMOVABLE" }, { "DISK", "FIXED" } });
    QTest::mouseClick(driveButtons().at(1), Qt::LeftButton);
    // Queued before the click, because the refresh reads the list at once. DISK is still in the
    // new list, and a second removable drive is added after KEY.
    drives.queue({ { "DISK", "FIXED" }, { "KEY", "REMOVABLE" }, { "KEY2", "REMOVABLE" } });
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    EXPECT_EQ(driveButtons().size(), 3);
    // The hand-picked DISK is not kept although it is still there: a refresh applies the default
    // rule anew, and KEY is the first removable drive.
    EXPECT_EQ(checkedButtons(), QStringList{ QStringLiteral("KEY") });
    EXPECT_EQ(page->currentPath(), drives.pathOf(QStringLiteral("KEY")));
    // Show, click and refresh each announced a pick.
    EXPECT_EQ(selected->count(), 3);
}

TEST_F(InstallWidgetv2Test, AllDrivesGoneClearsThePick)
{
    showPageOn({ { "KEY", "REMOVABLE", "Pocket key" } });
    ASSERT_EQ(page->currentPath(), drives.pathOf(QStringLiteral("KEY")));
    const QString before = vl::core::InstallPathSingleton::getInstallPath();

    // From here the drive query answers with no drives at all, as if the only one had been
    // unplugged after it was picked.
    StandInDrives::queueNone();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    EXPECT_TRUE(driveButtons().isEmpty());
    EXPECT_TRUE(page->currentPath().isEmpty());
    // Losing an existing pick is announced once, so a listener can tell that its stored choice is
    // no longer valid.
    EXPECT_EQ(cleared->count(), 1);
    for (const char* name : { "labelName", "labelDescription", "labelSize" })
        EXPECT_EQ(label(name)->text(), QStringLiteral("-")) << name;

    // Next on the page now commits nothing: the vanished drive stays unwritten.
    page->slot_installDriveSelected();
    EXPECT_EQ(committed->count(), 0);
    EXPECT_EQ(vl::core::InstallPathSingleton::getInstallPath(), before);
}

TEST_F(InstallWidgetv2Test, DriveTextsArePlainText)
{
    // Markup in a drive's name or description must appear letter for letter. A label left on
    // automatic format detection would take these strings as rich text and render them.
    const QString name = QStringLiteral("<b>R&D</b>");
    const QString description = QStringLiteral("<img src=\"x\"><a href=\"http://x\">click</a>");
    showPageOn({ { name, "REMOVABLE", description } });
    for (const char* labelName : { "labelName", "labelDescription", "labelSize" })
        EXPECT_EQ(label(labelName)->textFormat(), Qt::PlainText) << labelName;
    EXPECT_EQ(label("labelName")->text(), name);
    EXPECT_EQ(label("labelDescription")->text(), description);
    // The ampersand is shown, not taken as a shortcut mark.
    EXPECT_EQ(driveButtons().at(0)->text(), QStringLiteral("<b>R&&D</b>"));
}

TEST_F(InstallWidgetv2Test, LocalizeReplacesEveryPlaceholder)
{
    showPageOn({});
    // showPageOn() has already localised the page once. The spy is created after that, so the
    // count of one belongs to the call below.
    QSignalSpy localized(page.get(), &InstallWidgetv2::signal_languageChanged);
    page->slot_localize();
    EXPECT_EQ(localized.count(), 1);
    EXPECT_EQ(label("labelInstall")->text(), translated("QT_SYNC_INSTALL_QUESTION"));
    EXPECT_EQ(label("labelHeaderName")->text(), translated("QT_BACKUP_BCKP_INSTALL_PANEL_NAME"));
    EXPECT_EQ(label("labelHeaderDescription")->text(), translated("QT_BACKUP_BCKP_INSTALL_PANEL_DESCRIPTION"));
    EXPECT_EQ(label("labelHeaderSize")->text(), translated("QT_BACKUP_BCKP_MAIN_INTERFACE_FILE_SIZE"));
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("refreshButton"))->text(),
        translated("QT_SYNC_BUTTON_REFRESH"));
}

} // namespace
