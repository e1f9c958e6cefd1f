// The desktop personality: its setup wizard, which opens on the profile,
// through the online account offer to the drive step; the profile's data
// moved to the drive chosen there, where the first backup puts the files;
// the next start lists the profile.

#include "MainWindow.h"

namespace {

using namespace vl::acceptance;

class Desktop : public InTheMainWindow
{
protected:
    // The desktop edition is installed under its own bundle name.
    void asDesktop() { bundle = QStringLiteral("VelmoraBackupDesktop.app"); }

    // A stick is plugged: the engine lists the folders of its "drives"
    // folder as plugged drives, beside the mounted ones.
    void plugDrives() { ASSERT_TRUE(QDir().mkpath(stick())); }

    QString stick() const { return engineFolder() + QStringLiteral("/drives/Stick"); }
};

TEST_F(Desktop, WizardMovesTheProfileToTheDriveAndBacksUpThere)
{
    putFiles();
    asDesktop();
    plugDrives();
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        ASSERT_NE(waitForWindow("vl::view::BackupSetupWindow"), nullptr);
        // No licence page here: the installer showed it.
        ASSERT_TRUE(type("profileNameValue", QStringLiteral("Desk")));
        ASSERT_TRUE(click("nextButton"));
        ASSERT_NE(waitForWidget("OnlinePanelWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(click("nextButton"));
        // The profile exists, the wizard moves on to the drive it goes to.
        QWidget* drives = waitForWidget("InstallWidgetv2");
        ASSERT_NE(drives, nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        auto* next = waitForWidget<QPushButton>("nextButton");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->text(), engineText("QT_BACKUP_AND_INSTALL"));
        EXPECT_FALSE(findFile(engineFolder(), QStringLiteral("profile.xml")).isEmpty());
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("errorTxt"))));

        // The stick, chosen by its button, takes the profile's data and its first backup.
        const auto stickButton = [drives]() -> QPushButton* {
            for (auto* button : drives->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == QLatin1String("Stick"))
                    return button;
            return nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return stickButton() != nullptr; })) << onScreen();
        ASSERT_TRUE(click(stickButton()));
        // The drive's name and description show beside the buttons.
        auto* chosen = drives->findChild<QLabel*>(QStringLiteral("labelName"));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(waitFor([chosen] { return chosen->text() == QLatin1String("Stick"); })) << onScreen();
        ASSERT_TRUE(click(next));
        EXPECT_TRUE(waitFor([next] { return next->isHidden(); })) << "the wizard did not reach its run page";
        EXPECT_FALSE(waitForFile(stick(), QStringLiteral("song.mp3"), song).isEmpty())
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(waitForFile(stick(), QStringLiteral("holiday clip.avi"), clip).isEmpty());
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

        windowNamed("vl::view::BackupSetupWindow")->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    });
    EXPECT_EQ(code, 0);

    runAgainInChild("Desktop.DISABLED_NextStartListsTheProfile");
}

// The next start, in a program of its own: the profile list holds the
// profile, which opens on its main window.
TEST_F(Desktop, DISABLED_NextStartListsTheProfile)
{
    ASSERT_TRUE(inChild());
    asDesktop();
    plugDrives();
    const int code = runProgram({ QStringLiteral("--datapath=") + stick() }, [&] {
        ASSERT_NE(waitForWindow("LoginWindow"), nullptr) << onScreen();
        auto* name = waitForWidget<QLabel>("nameProfile");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Desk"));
        ASSERT_TRUE(click("okButton"));
        ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        waitForWindow("MainWindowBackup")->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
