// The backup line's first start: the setup wizard from the welcome page
// (language, licence) through the profile to the first backup, whose files
// reach the demo drive byte for byte; the next start opens the login window,
// where the encrypted profile opens with its password only.

#include "Acceptance.h"

#include <QApplication>
#include <QDirIterator>
#include <QSplashScreen>

#include <algorithm>

namespace {

using namespace vl::acceptance;

using FirstStart = Acceptance;

TEST_F(FirstStart, WizardToTheFirstBackupThenTheLoginWindowOpensTheProfileWithItsPasswordOnly)
{
    putFiles();
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(QStringLiteral("Secret12"));
        expectFilesOnTheDrive();
        // The splash screen came before the wizard with the branding's picture.
        const QWidgetList tops = QApplication::topLevelWidgets();
        const auto splash = std::find_if(tops.begin(), tops.end(),
            [](QWidget* window) { return window->objectName() == QLatin1String("SplashScreen"); });
        ASSERT_NE(splash, tops.end());
        EXPECT_EQ(static_cast<QSplashScreen*>(*splash)->pixmap().size(), QSize(480, 300));
        // The person closes the wizard: the program ends.
        QWidget* wizard = windowNamed("vl::view::BackupSetupWindow");
        ASSERT_NE(wizard, nullptr);
        wizard->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    });
    EXPECT_EQ(code, 0);
    // A first start shows no message: the automatic update check found nothing to say.
    EXPECT_EQ(messages.texts(), QStringList {});
    // The profile is the engine's, on the person's own disk.
    EXPECT_TRUE(QFileInfo::exists(engineFolder())) << engineFolder().toStdString();

    runAgainInChild("FirstStart.DISABLED_SecondStartAsksForThePassword");
}

// The person picks the options on the way: kinds of files, without the
// videos; the music reaches the drive, the clip does not.
TEST_F(FirstStart, OptionsPageLeavesTheVideosOutOfTheFirstBackup)
{
    putFiles();
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        walkTheWizard(QString(), true);
        EXPECT_FALSE(waitForFile(drive(), QStringLiteral("song.mp3"), song).isEmpty())
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        // A chosen-options profile may back up live, and a live run never ends
        // by itself: its first pass has long copied all it would by then.
        vlBackupControl_WaitForWork(10000);
        // Hidden folders too: the copies lie under their originals' whole paths.
        QDirIterator copied(drive(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (copied.hasNext())
            EXPECT_NE(QFileInfo(copied.next()).fileName(), QStringLiteral("holiday clip.avi"));
        QWidget* wizard = windowNamed("vl::view::BackupSetupWindow");
        ASSERT_NE(wizard, nullptr);
        wizard->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(messages.texts(), QStringList {});
}

// The second start, in a program of its own on the first one's folders.
TEST_F(FirstStart, DISABLED_SecondStartAsksForThePassword)
{
    ASSERT_TRUE(inChild());
    const int code = runProgram({ QStringLiteral("--datapath=") + drive() }, [&] {
        QWidget* login = waitForWindow("LoginWindow");
        QStringList open;
        for (QWidget* window : windows())
            open << QString::fromLatin1(window->metaObject()->className());
        ASSERT_NE(login, nullptr) << "no login window on the second start: " << open.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(windowNamed("vl::view::BackupSetupWindow"), nullptr);
        auto* name = waitForWidget<QLabel>("nameProfile");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Home"));

        // Three wrong passwords (none, another case, one short): the profile
        // stays shut, the window says so each time and stays usable.
        auto* error = visibleWidget<QLabel>(QStringLiteral("labelPasswordError"));
        EXPECT_EQ(error, nullptr);
        for (const QString& wrong : { QString(), QStringLiteral("secret12"), QStringLiteral("Secret1") }) {
            SCOPED_TRACE(wrong.toStdString());
            ASSERT_TRUE(type("passwordField", wrong));
            ASSERT_TRUE(click("okButton"));
            error = waitForWidget<QLabel>("labelPasswordError");
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->text(), engineText("QT_BACKUP_BCKP_PROFILE_LOGIN_PASSWORD_ERROR"));
            EXPECT_EQ(windowNamed("MainWindowBackup"), nullptr);
            EXPECT_TRUE(shown(login));
        }
        // With it, the main window opens on that profile.
        ASSERT_TRUE(type("passwordField", QStringLiteral("Secret12")));
        ASSERT_TRUE(click("okButton"));
        ASSERT_NE(waitForWindow("MainWindowBackup"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        auto* summary = waitForWidget<QLabel>("backupSummaryTitle");
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().endsWith(QStringLiteral(" Home"))) << summary->text().toStdString();
        // Closing the main window ends the program.
        waitForWindow("MainWindowBackup")->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
