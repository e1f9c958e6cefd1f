// The tray agent's password prompt: what it shows, what OK and Cancel hand
// back, and the wrong-password line.

#include "ViewFixture.h"

#include "engine/AppActionController.h"
#include "view/backup/BackupManagerLoginDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::view::BackupManagerLoginDialog;

class TrayAgentPromptTest : public vl::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        useBackupLine();
    }
};

TEST_F(TrayAgentPromptTest, OkHandsBackTheNameAndTypedPasswordAndKeepsItForARetry)
{
    BackupManagerLoginDialog dialog(QStringLiteral("Home"), nullptr);
    QSignalSpy login(&dialog, &BackupManagerLoginDialog::signal_login);
    dialog.setProfileManager(QStringLiteral("Home"), QString());
    const auto translated = [](const char* key) {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    };
    // The expected text is joined from the same translation keys the prompt uses, so this checks
    // the order, the spacing and the place of the name, not the wording of a language.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("managerLabel"))->text(),
        translated("QT_BACKUP_BCKP_PROFILE_PASSWORD_HINT") + QStringLiteral(" : \n\n")
            + translated("QT_BACKUP_BCKP_PROFILE_CREATE_NAME_TEXT") + QStringLiteral(" Home\n\n")
            + translated("QT_SYNC_IHM_PASSWD_ENTER"));
    struct Case {
        const char* name;
        QString typed;
    };
    // One dialog and one field serve both cases, so the second also shows that a used prompt works
    // again. An empty password is handed back like a typed one.
    const Case cases[] = { { "empty field", QString() }, { "typed", QStringLiteral("secret1") } };
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The spy collects over the cases; without this the second one would count 2.
        login.clear();
        dialog.show();
        // Raised beforehand, so that finding the line hidden below shows that OK took it down.
        dialog.setBadPassword(true);
        // OK leaves the text in the field, and key clicks would add to it.
        field->clear();
        QTest::keyClicks(field, c.typed);
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        ASSERT_EQ(login.count(), 1);
        EXPECT_EQ(login.at(0).at(0).toString(), QStringLiteral("Home"));
        EXPECT_EQ(login.at(0).at(1).toString(), c.typed);
        EXPECT_FALSE(dialog.isVisible());
        // isHidden() rather than isVisible(): the dialog is closed by now, and a child of a closed
        // window is not visible whatever its own flag says.
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("badPassword"))->isHidden());
        // Shown again after a wrong password, the prompt still holds it.
        dialog.setBadPassword(true);
        dialog.show();
        EXPECT_EQ(field->text(), c.typed);
    }
    // A new request starts from an empty field.
    dialog.setProfileManager(QStringLiteral("Work"), QString());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(TrayAgentPromptTest, CancelSendsNoPasswordAndEscapeKeepsThePromptOpen)
{
    BackupManagerLoginDialog dialog(QStringLiteral("Home"), nullptr);
    QSignalSpy login(&dialog, &BackupManagerLoginDialog::signal_login);
    QSignalSpy cancelled(&dialog, &BackupManagerLoginDialog::signal_cancelled);
    dialog.setProfileManager(QStringLiteral("Home"), QStringLiteral("usual"));
    dialog.show();
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit")), QStringLiteral("half"));
    // QDialog answers Escape with reject() by default, so the prompt has to override that for the
    // next line to hold.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>(QStringLiteral("rejectButton"))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(login.count(), 0);
    // One signal for both steps together, so Escape announced no cancel of its own.
    EXPECT_EQ(cancelled.count(), 1);
    // Cancel drops the half-typed password, where OK keeps it for a retry.
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text().isEmpty());
}

} // namespace
