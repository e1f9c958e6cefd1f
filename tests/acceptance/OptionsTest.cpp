// The drive options chosen in the setup wizard are the profile's: three
// revisions and live backup survive a restart, the settings show them again,
// the live backup started at login copies a changed document and keeps
// its older copy on the drive.

#include "MainWindow.h"

#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>

namespace {

using namespace vl::acceptance;

using Options = InTheMainWindow;

// Brings the editor's tab that holds `widget` to the front, as a person clicks it.
bool showTabOf(QWidget* widget)
{
    for (QWidget* page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        const int index = tabs ? tabs->indexOf(page) : -1;
        if (index < 0)
            continue;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        return waitFor([tabs, page] { return tabs->currentWidget() == page; });
    }
    return false;
}

// The older copies of a file that the drive keeps (a folder of that name
// below "versions" holds one file per copy).
int olderCopies(const QString& drive, const QString& name)
{
    int count = 0;
    QDirIterator files(drive, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QLatin1String("/versions/")) && path.contains(QLatin1Char('/') + name + QLatin1Char('/')))
            ++count;
    }
    return count;
}

TEST_F(Options, WizardChoicesOfRevisionsAndLiveBackupSurviveARestart)
{
    putFiles();
    const auto wizard = [&] {
        ASSERT_NE(waitForWindow("vl::view::BackupSetupWindow"), nullptr);
        ASSERT_TRUE(click("checkContrat"));
        ASSERT_TRUE(click("nextButton"));
        ASSERT_TRUE(type("profileNameValue", QStringLiteral("Home")));
        ASSERT_TRUE(click("encryptCheckBox"));
        ASSERT_TRUE(type("passwordValue", kPassword));
        ASSERT_TRUE(type("passwordConfValue", kPassword));
        ASSERT_TRUE(type("hintValue", QStringLiteral("the usual one")));
        ASSERT_TRUE(click("customRadio"));
        ASSERT_TRUE(click("nextButton"));
        ASSERT_NE(waitForWidget("AdvancedSettingsWidget"), nullptr) << onScreen();

        // The settings tab: three revisions typed in, live backup ticked.
        auto* editor = waitForWidget("AdvancedSettingsWidget");
        auto* revisions = editor->findChild<QSpinBox*>(QStringLiteral("revisionNumber"));
        ASSERT_NE(revisions, nullptr);
        ASSERT_TRUE(showTabOf(revisions)) << onScreen();
        ASSERT_TRUE(waitFor([revisions] { return revisions->isVisible() && revisions->isEnabled(); }));
        QTest::mouseClick(revisions, Qt::LeftButton, {}, QPoint(8, revisions->height() / 2));
        QTest::keyClick(revisions, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(revisions, QStringLiteral("3"));
        EXPECT_EQ(revisions->value(), 3);
        auto* live = editor->findChild<QCheckBox*>(QStringLiteral("liveBackupCheckBox"));
        ASSERT_NE(live, nullptr);
        if (!live->isChecked())
            ASSERT_TRUE(click(live));
        ASSERT_TRUE(waitFor([live] { return live->isChecked(); }));

        ASSERT_TRUE(click("nextButton"));
        ASSERT_NE(waitForWidget("OnlinePanelWidget"), nullptr)
            << messages.texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(click("nextButton"));
        ASSERT_TRUE(waitFor([this] { return !findFile(drive(), QStringLiteral("song.mp3")).isEmpty(); }))
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        QWidget* window = windowNamed("vl::view::BackupSetupWindow");
        ASSERT_NE(window, nullptr);
        window->close();
        EXPECT_TRUE(waitFor([] { return vl::core::VlApplication::isQuitRequested(); }));
    };
    ASSERT_EQ(runProgram({ QStringLiteral("--datapath=") + drive() }, wizard), 0);
    // The engine stored them with the profile.
    const QByteArray stored = contents(findFile(engineFolder(), QStringLiteral("profile.xml")));
    EXPECT_TRUE(stored.contains("nbRevisionToKeep=\"3\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("doLiveSync=\"true\"")) << stored.toStdString();
    runAgainInChild("Options.DISABLED_NextStartShowsThemAndKeepsAnOlderVersion");
}

TEST_F(Options, DISABLED_NextStartShowsThemAndKeepsAnOlderVersion)
{
    inTheMainWindow([&] {
        // Live backup starts by itself at login.
        ASSERT_NE(waitForWidget("SyncLogWidget"), nullptr)
            << onScreen() << "\nmessages: " << messages.texts().join(QLatin1Char('\n')).toStdString() << '\n'
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();

        // Settings > Drive settings shows the wizard's choices; the person cancels.
        int revisions = -1;
        bool live = false;
        bool seen = false;
        QTimer inPopup;
        inPopup.setInterval(20);
        QObject::connect(&inPopup, &QTimer::timeout, &inPopup, [&] {
            QWidget* popup = windowNamed("vl::view::AdvancedOptionsWidgetWindow");
            if (!popup || seen)
                return;
            seen = true;
            if (auto* spin = popup->findChild<QSpinBox*>(QStringLiteral("revisionNumber")))
                revisions = spin->value();
            if (auto* box = popup->findChild<QCheckBox*>(QStringLiteral("liveBackupCheckBox")))
                live = box->isChecked();
            if (auto* cancel = popup->findChild<QAbstractButton*>(QStringLiteral("rejectButton")))
                QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
        });
        inPopup.start();
        QWidget* main = windowNamed("MainWindowBackup");
        ASSERT_NE(main, nullptr);
        auto* settings = main->findChild<QMenu*>(QStringLiteral("menuSettings"));
        auto* bar = main->findChild<QMenuBar*>();
        ASSERT_TRUE(settings && bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(settings->menuAction()).center());
        ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); })) << onScreen();
        ASSERT_FALSE(settings->actions().isEmpty());
        QTest::mouseClick(settings, Qt::LeftButton, {}, settings->actionGeometry(settings->actions().first()).center());
        ASSERT_TRUE(waitFor([&] { return seen && !windowNamed("vl::view::AdvancedOptionsWidgetWindow"); }))
            << onScreen();
        EXPECT_EQ(revisions, 3);
        EXPECT_TRUE(live);

        // The live backup notices the changed document and keeps the older copy.
        const QByteArray changed = someBytes(120 * 1024, 31);
        ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/song.mp3"), changed));
        EXPECT_TRUE(waitFor([this] { return olderCopies(drive(), QStringLiteral("song.mp3")) == 1; }))
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
    });
}

} // namespace
