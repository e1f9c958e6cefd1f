// Online backup from the main window: an account made on the simulated
// service from its online tab, which then shows the account and its space.

#include "MainWindow.h"

#include <QProgressBar>

namespace {

using namespace vl::acceptance;

using Online = InTheMainWindow;

TEST_F(Online, AccountCreatedFromTheOnlineTab)
{
    firstBackup();
    runAgainInChild("Online.DISABLED_InTheMainWindow");
}

TEST_F(Online, DISABLED_InTheMainWindow)
{
    vlBackupControl_SetOnlineSupported(1);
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
    });
}

} // namespace
