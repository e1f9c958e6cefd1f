// Online backup from the main window: an account made on the simulated
// service from its online tab, which then shows the account and its space;
// what goes online chosen in the online options, whose Apply sends it and
// fills some of the space; the next start still signed in, and the log-out
// back to the account form.

#include "MainWindow.h"

#include <QProgressBar>

namespace {

using namespace vl::acceptance;

using Online = InTheMainWindow;

// The online options open as a modal window whose loop runs under the
// clicking hand: the steps taken in it start from inside that loop. A window
// left open by a failed step is closed, so that the person gets back.
void clickThenInPopup(QWidget* button, const std::function<void(QWidget* popup)>& inPopup)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitFor([button] { return button->isVisible() && button->isEnabled(); }));
    bool done = false;
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); });
    QTimer::singleShot(20, [&done, inPopup] {
        QWidget* popup = waitForWindow("vl::view::AdvancedOptionsWidgetWindow");
        EXPECT_NE(popup, nullptr) << "the online options did not open";
        if (popup)
            inPopup(popup);
        if (QWidget* open = windowNamed("vl::view::AdvancedOptionsWidgetWindow"))
            open->close();
        done = true;
    });
    EXPECT_TRUE(waitFor([&done] { return done; }));
}

template <class Widget = QWidget> Widget* inside(QWidget* window, const char* name)
{
    for (Widget* widget : window->findChildren<Widget*>(QLatin1String(name)))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

TEST_F(Online, AccountCreatedFromTheOnlineTab)
{
    firstBackup();
    runAgainInChild("Online.DISABLED_InTheMainWindow");
    runAgainInChild("Online.DISABLED_StillSignedInAfterARestart");
}

TEST_F(Online, DISABLED_InTheMainWindow)
{
    // Enough to move a bar counted in whole mebibytes.
    const QByteArray concert = someBytes(3 * 1024 * 1024, 3);
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/concert.mp3"), concert));
    inTheMainWindow([&] {
        ASSERT_TRUE(clickTab("tabOnline"));
        const QString email = QStringLiteral("person@example.org");
        ASSERT_TRUE(type("emailLineEdit", email));
        ASSERT_TRUE(type("passwordLineEdit", QStringLiteral("0nline!Pass")));
        ASSERT_TRUE(type("confirmPasswordLineEdit", QStringLiteral("0nline!Pass")));
        ASSERT_TRUE(click("acceptEulaCheck"));
        ASSERT_TRUE(click("createPushButton"));
        ASSERT_NE(waitForWidget("OnlineLoggedWidget"), nullptr) << messages.texts().join(QLatin1Char('\n')).toStdString();
        auto* account = waitForWidget<QLabel>("emailLabel");
        ASSERT_NE(account, nullptr);
        EXPECT_TRUE(waitFor([account, email] { return account->text() == email; })) << onScreen();
        // The space bar shows the new account's plan, nothing used yet.
        auto* space = waitForWidget<QProgressBar>("progressBar");
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->value(), 0);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

        // What goes online: the music folder, ticked in the options the account box opens.
        clickThenInPopup(waitForWidget("advancedSettingsButton"), [&](QWidget* popup) {
            auto* tree = inside<QTreeView>(popup, "treeWidget");
            ASSERT_NE(tree, nullptr) << onScreen();
            ASSERT_TRUE(waitFor([tree] { return tree->model()->rowCount() > 0; }));
            QModelIndex music;
            ASSERT_TRUE(waitFor([&] { return (music = findRow(tree, QStringLiteral("Music"))).isValid(); }))
                << "waited for the Music row of the options' tree; " << onScreen();
            select(tree, music);
            QTest::keyClick(tree, Qt::Key_Space);
            EXPECT_EQ(music.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            ASSERT_TRUE(click(inside(popup, "okButton")));
            EXPECT_TRUE(waitFor([popup] { return !popup->isVisible(); })) << "the options did not close on Apply";
        });
        ASSERT_FALSE(HasFatalFailure());

        // Apply asks for an online backup with the folders just chosen: it
        // sends the music and fills some of the account's space.
        auto* message = waitForWidget<QLabel>("progressMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(waitFor([space] { return space->value() >= 3; }))
            << "space bar at " << space->value() << ", " << message->text().toStdString() << '\n'
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_FALSE(waitForFile(engineFolder() + QStringLiteral("/online"), QStringLiteral("concert.mp3"), concert).isEmpty());
        EXPECT_TRUE(waitFor([message] {
            return message->text() == engineText("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END");
        })) << message->text().toStdString();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    });
}

TEST_F(Online, DISABLED_StillSignedInAfterARestart)
{
    const QByteArray rehearsal = someBytes(64 * 1024, 4);
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/Music/rehearsal.mp3"), rehearsal));
    inTheMainWindow([&] {
        ASSERT_TRUE(clickTab("tabOnline"));
        // The account of the last start, signed in without its password.
        ASSERT_NE(waitForWidget("OnlineLoggedWidget"), nullptr) << onScreen();
        auto* account = waitForWidget<QLabel>("emailLabel");
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->text(), QStringLiteral("person@example.org"));
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("emailLineEdit"))));

        // Its online backup sends what is new.
        ASSERT_TRUE(click("remoteBtn"));
        EXPECT_FALSE(
            waitForFile(engineFolder() + QStringLiteral("/online"), QStringLiteral("rehearsal.mp3"), rehearsal).isEmpty())
            << QString::fromWCharArray(vlBackupControl_JournalText()).toStdString();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

        // Log out, from the options: the tab offers the account form again.
        clickThenInPopup(waitForWidget("advancedSettingsButton"), [&](QWidget* popup) {
            // The account box is on the online settings' tab.
            auto* tabs = inside<QTabWidget>(popup, "tabWidget");
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 2);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
            ASSERT_TRUE(waitFor([tabs] { return tabs->currentIndex() == 1; }));
            auto* logOut = inside<QPushButton>(popup, "advancedSettingsButton");
            ASSERT_NE(logOut, nullptr) << onScreen();
            EXPECT_EQ(logOut->text(), engineText("QT_BACKUP_BCKP_ONLINE_LOGOUT"));
            const QPointer<QWidget> window(popup);
            ASSERT_TRUE(click(logOut));
            EXPECT_TRUE(waitFor([window] { return !window || !window->isVisible(); }))
                << "the options stayed open after the log-out";
        });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(waitForWidget("emailLineEdit"), nullptr) << onScreen();
        EXPECT_FALSE(shown(visibleWidget(QStringLiteral("OnlineLoggedWidget"))));
    });
}

} // namespace
