#include "view/online/OnlineFormWidget.h"
#include "OnlineFixture.h"
#include "view/sync/EulaDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTimer>

namespace vl::test {
namespace {

using vl::view::OnlineFormWidget;

class OnlineFormWidgetTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it releases the controllers and makes the profile; a form
        // built before it could stay tied to a controller that is then gone.
        OnlineViewTest::SetUp();
        form = std::make_unique<OnlineFormWidget>(nullptr, false);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        // Override cursors form a stack for the whole application. A test may end with one still
        // on it, as the time-out test does with its own BusyCursor, and a later check for no
        // cursor would then fail.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        OnlineViewTest::TearDown();
    }

    QLineEdit* email() const { return child<QLineEdit>(*form, "emailLineEdit"); }
    QLineEdit* password() const { return child<QLineEdit>(*form, "passwordLineEdit"); }
    QLineEdit* confirmation() const { return child<QLineEdit>(*form, "confirmPasswordLineEdit"); }
    QCheckBox* eula() const { return child<QCheckBox>(*form, "acceptEulaCheck"); }
    QPushButton* send() const { return child<QPushButton>(*form, "createPushButton"); }
    QLabel* error() const { return child<QLabel>(*form, "errorMsgLabel"); }
    QLabel* info() const { return child<QLabel>(*form, "infoLabel"); }

    // Typed as a person would: the form validates on these edits.
    void fill(const QString& mail, const QString& pass, const QString& confirm, bool accept)
    {
        email()->clear();
        QTest::keyClicks(email(), mail);
        // editingFinished normally comes with Return or the loss of focus. Neither happens here,
        // so it is raised by name to let the form check the finished address.
        QMetaObject::invokeMethod(email(), "editingFinished");
        password()->clear();
        // Typing an empty text sends no key and so no textEdited; it is raised by hand so that the
        // form still takes note of the password.
        if (pass.isEmpty())
            emit password()->textEdited(QString());
        else
            QTest::keyClicks(password(), pass);
        confirmation()->setText(confirm);
        QMetaObject::invokeMethod(confirmation(), "editingFinished");
        // In login mode the box is hidden and accept has no effect. The click goes 5 pixels from
        // the left edge, onto the box itself, because the middle of a wide check box can lie
        // beyond its text, where a click does nothing.
        if (eula()->isVisible() && eula()->isChecked() != accept)
            QTest::mouseClick(eula(), Qt::LeftButton, {}, QPoint(5, eula()->height() / 2));
    }
    // Plays the engine's answer with no engine work behind it. The form reacts before the emit
    // returns, so a test can check it on the next line.
    void result(const QString& message)
    {
        emit vl::controller::OnlineBackupController::getInstance()->signal_onlineCreateLoginAccountResult(message);
    }
    std::vector<vl::engine::control::Call> sent(const char* function) { return vl::engine::control::callsOf(function); }

    std::unique_ptr<OnlineFormWidget> form;
};

TEST_F(OnlineFormWidgetTest, EmailCheckShowsItsMessage)
{
    struct Case {
        const char* name;
        QString email;
        bool errorShown;
    };
    // An empty address is no error, yet it keeps the button off. Capitals pass, while a missing
    // dot after the at sign, a one-letter ending and a plus sign are refused.
    const Case cases[] = {
        { "empty", QString(), false },
        { "valid", QStringLiteral("anna@example.com"), false },
        { "capitals", QStringLiteral("ANNA@EXAMPLE.COM"), false },
        { "no dot", QStringLiteral("anna@example"), true },
        { "1-letter ending", QStringLiteral("anna@example.c"), true },
        { "plus", QStringLiteral("anna+x@example.com"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.email, QStringLiteral("pw"), QStringLiteral("pw"), true);
        EXPECT_EQ(error()->isVisible(), c.errorShown);
        if (c.errorShown) {
            EXPECT_EQ(error()->text(), text("QT_SYNC_INVALID_EMAIL_FORMAT"));
        }
        // For the empty row this expects !false && !true, which is false: no message, but no
        // enabled button either. The plus row starts with !true, so it is false as well.
        EXPECT_EQ(send()->isEnabled(), !c.errorShown && !c.email.isEmpty());
    }
}

TEST_F(OnlineFormWidgetTest, ButtonEnableByMode)
{
    const QString mail = QStringLiteral("anna@example.com");
    struct Case {
        const char* name;
        bool loginMode;
        QString email;
        QString password;
        QString confirmation;
        bool accepted;
        bool enabled;
    };
    // Creation wants a valid address, passwords equal down to the case of their letters, no space
    // at either end and a ticked box. A login wants only a valid address and some password: an
    // account made elsewhere may have spaces at the ends of its password, so those must pass.
    const Case cases[] = {
        { "create: all given", false, mail, "secret", "secret", true, true },
        { "create: box unticked", false, mail, "secret", "secret", false, false },
        { "create: confirmation differs in case", false, mail, "secret", "Secret", true, false },
        { "create: empty password", false, mail, "", "", true, false },
        { "create: bad e-mail", false, "anna@example", "secret", "secret", true, false },
        { "create: leading space", false, mail, " secret", " secret", true, false },
        { "create: trailing space", false, mail, "secret ", "secret ", true, false },
        { "create: inner space", false, mail, "my secret", "my secret", true, true },
        { "login: e-mail and password", true, mail, "secret", "", false, true },
        { "login: password with spaces", true, mail, " secret ", "", false, true },
        { "login: empty password", true, mail, "", "", false, false },
        { "login: bad e-mail", true, "anna", "secret", "", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch comes before fill() because a change of mode empties the passwords typed so
        // far.
        form->slot_switchToLogginMode(c.loginMode);
        fill(c.email, c.password, c.confirmation, c.accepted);
        EXPECT_EQ(send()->isEnabled(), c.enabled);
    }
}

TEST_F(OnlineFormWidgetTest, TickingTheBoxEnablesAtOnce)
{
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), false);
    ASSERT_FALSE(send()->isEnabled());
    QTest::mouseClick(eula(), Qt::LeftButton, {}, QPoint(5, eula()->height() / 2));
    EXPECT_TRUE(send()->isEnabled());
}

TEST_F(OnlineFormWidgetTest, PasswordWithEdgeSpacesIsRefusedAtCreationWithAMessage)
{
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret "), QStringLiteral("secret "), true);
    EXPECT_FALSE(send()->isEnabled());
    EXPECT_TRUE(error()->isVisible());
    EXPECT_EQ(error()->text(), text("QT_BACKUP_BCKP_ONLINE_PASSWORD_EDGE_SPACES"));
    // Return goes to the form and not to the button, so a disabled button alone would not keep it
    // from sending.
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_EQ(calls("vlBackup_OnlineCreateAccount"), 0u);
}

TEST_F(OnlineFormWidgetTest, CreationSendsTheTypedTextsAndWaits)
{
    fill(QStringLiteral("Anna@Example.com"), QStringLiteral("secret1"), QStringLiteral("secret1"), true);
    QTest::mouseClick(send(), Qt::LeftButton);
    const auto calls = sent("vlBackup_OnlineCreateAccount");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(journalArgument(calls[0], 0), QStringLiteral("Anna@Example.com"));
    EXPECT_EQ(journalArgument(calls[0], 2), QStringLiteral("0"));
    EXPECT_EQ(journalArgument(calls[0], 3), QStringLiteral("en_US"));
    EXPECT_TRUE(info()->isVisible());
    EXPECT_EQ(info()->text(), text("QT_SYNC_IHM_PLEASE_WAIT_GENERAL"));
    EXPECT_FALSE(send()->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// What was created can log in: the password goes unchanged in every login
// (the stand-in checks it against the account's).
TEST_F(OnlineFormWidgetTest, LoginSendsThePasswordUnchanged)
{
    vlBackupControl_SetOnlineSupported(1);
    // An account made elsewhere; its creation notice is not this form's business.
    ASSERT_TRUE(makeAccount(L"anna@example.com", L" my secret "));
    // Takes the begin and end of the account's job off the queue before polling starts; in the
    // other order they could reach this form as the answer to a creation it never asked for.
    vlBackup_GetEvents(0);
    pollEngine();
    form->slot_switchToLogginMode(true);
    fill(QStringLiteral("anna@example.com"), QStringLiteral(" my secret "), QString(), false);
    QTest::keyClick(form.get(), Qt::Key_Return);
    ASSERT_EQ(calls("vlBackup_OnlineSetCredential"), 1u);
    EXPECT_TRUE(waitUntil([this] { return profile->isOnlineLogged(); }));
    EXPECT_EQ(profile->getOnlineLogin(), QStringLiteral("anna@example.com"));
}

TEST_F(OnlineFormWidgetTest, CreatedAccountLogsInWithWhatWasTyped)
{
    vlBackupControl_SetOnlineSupported(1);
    pollEngine();
    QSignalSpy created(form.get(), &OnlineFormWidget::signal_onlineAccountCreationSucceed);
    fill(QStringLiteral("Anna@example.com"), QStringLiteral("in side"), QStringLiteral("in side"), true);
    QTest::mouseClick(send(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return profile->isOnlineLogged(); }));
    EXPECT_EQ(created.size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The login's wait ended with it.
    EXPECT_FALSE(info()->isVisible());
    const auto logins = sent("vlBackup_OnlineSetCredential");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(journalArgument(logins[0], 0), QStringLiteral("Anna@example.com"));
}

TEST_F(OnlineFormWidgetTest, ReturnSendsOnlyWhenAllowedAndOnce)
{
    fill(QStringLiteral("anna@example"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_EQ(calls("vlBackup_OnlineCreateAccount"), 0u);
    EXPECT_TRUE(error()->isVisible());
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    QTest::keyClick(form.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(calls("vlBackup_OnlineCreateAccount"), 1u);
}

TEST_F(OnlineFormWidgetTest, ResultTable)
{
    // emailKept takes over fieldsKept unless a row gives it: "already exists" sets false and so
    // expects an empty address, while the rows without an online service give true and keep the
    // address though the passwords go.
    struct Case {
        const char* name;
        QString message;
        bool fieldsKept;
        bool errorShown;
        bool emailKept = fieldsKept;
        // Set: the engine does not know the message's key, and this stands in.
        const char* english = nullptr;
    };
    // ACCOUNT_EXPIRED and ACCOUNT_FULL show no error, but unlike SUCCESS they bring no creation
    // signal and no login. PENDING ends like a failed creation: the fields are emptied and its
    // text is shown as an error.
    const Case cases[] = {
        { "created", QStringLiteral("SUCCESS"), true, false },
        { "expired", QStringLiteral("ACCOUNT_EXPIRED"), true, false },
        { "full", QStringLiteral("ACCOUNT_FULL"), true, false },
        { "already exists", QStringLiteral("QT_BACKUP_BCKP_ONLINE_EMAIL_ALREADY_EXIST"), false, true },
        { "creation failed", QStringLiteral("QT_BACKUP_BCKP_ONLINE_CREATION_FAILED"), false, true },
        { "login refused", QStringLiteral("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR"), false, true },
        { "other status", QStringLiteral("PENDING"), false, true },
        { "no online service", QStringLiteral("QT_BACKUP_BCKP_ONLINE_SERVICE_UNAVAILABLE"), false, true, true },
        { "no online service, engine without its text", QStringLiteral("QT_BACKUP_BCKP_ONLINE_SERVICE_UNAVAILABLE"),
            false, true, true,
            "The online service is not available on this computer, so no online account can be created here." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), true);
        QTest::mouseClick(send(), Qt::LeftButton);
        // Cleared after the click, so that the journal holds only what the result itself sets off.
        vlBackupControl_ClearJournal();
        // With its text emptied the key has no words of its own, so the English sentence is
        // expected instead of text(). This row stands last, so the earlier row with the same key
        // still finds its text.
        if (c.english)
            setText(c.message.toLatin1().constData(), QString());
        QSignalSpy created(form.get(), &OnlineFormWidget::signal_onlineAccountCreationSucceed);
        result(c.message);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(email()->text().isEmpty(), !c.emailKept);
        EXPECT_EQ(password()->text().isEmpty(), !c.fieldsKept);
        EXPECT_EQ(confirmation()->text().isEmpty(), !c.fieldsKept);
        EXPECT_EQ(eula()->isChecked(), c.fieldsKept);
        EXPECT_EQ(error()->isVisible(), c.errorShown);
        if (c.errorShown) {
            EXPECT_EQ(
                error()->text(), c.english ? QString::fromUtf8(c.english) : text(c.message.toLatin1().constData()));
        }
        const bool success = c.message == QLatin1String("SUCCESS");
        // The login that follows a creation waits as any request does.
        EXPECT_EQ(info()->isVisible(), success);
        // The button is off after each answer, even where all fields are kept, as with
        // ACCOUNT_FULL: filled fields alone do not turn it on.
        EXPECT_FALSE(send()->isEnabled());
        EXPECT_EQ(created.size(), success ? 1 : 0);
        const auto logins = sent("vlBackup_OnlineSetCredential");
        ASSERT_EQ(logins.size(), success ? 1u : 0u);
        if (success) {
            EXPECT_EQ(journalArgument(logins[0], 0), QStringLiteral("anna@example.com"));
        }
    }
}

TEST_F(OnlineFormWidgetTest, UnansweredRequestTimesOutAndGivesTheFormBack)
{
    // Set before the click, so that it applies to the request sent there. 50 ms keep the test
    // quick; the 120000 ms given to waitUntil() are only an upper bound.
    form->setRequestTimeout(50);
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    QTest::mouseClick(send(), Qt::LeftButton);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(waitUntil([] { return QApplication::overrideCursor() == nullptr; }, 120000));
    EXPECT_FALSE(info()->isVisible());
    EXPECT_TRUE(send()->isEnabled());
    EXPECT_EQ(email()->text(), QStringLiteral("anna@example.com"));
    EXPECT_TRUE(error()->isVisible());
    EXPECT_EQ(error()->text(), text("QT_BACKUP_BCKP_ONLINE_CREATION_FAILED"));

    // A late answer after the time-out changes the cursor stack no further.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The BusyCursor is now alone on the stack. Were the late answer to restore a cursor once
    // more, it would take this one off and overrideCursor() would be null.
    result(QStringLiteral("QT_BACKUP_BCKP_ONLINE_CREATION_FAILED"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
}

// The login sent for the new account is a request of its own: a login that
// never answers gives the form back with the login's message.
TEST_F(OnlineFormWidgetTest, LoginAfterTheCreationWaitsAndTimesOut)
{
    form->setRequestTimeout(50);
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    QTest::mouseClick(send(), Qt::LeftButton);
    result(QStringLiteral("SUCCESS"));
    EXPECT_EQ(calls("vlBackup_OnlineSetCredential"), 1u);
    EXPECT_TRUE(info()->isVisible());
    EXPECT_EQ(info()->text(), text("QT_SYNC_IHM_PLEASE_WAIT_GENERAL"));
    EXPECT_FALSE(send()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The login shows its notice but sets no wait cursor, so the end of the wait is read from the
    // notice and not from the cursor, as the time-out of a creation is.
    ASSERT_TRUE(waitUntil([this] { return !info()->isVisible(); }, 120000));
    EXPECT_TRUE(error()->isVisible());
    EXPECT_EQ(error()->text(), text("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR"));
    EXPECT_EQ(email()->text(), QStringLiteral("anna@example.com"));
}

TEST_F(OnlineFormWidgetTest, LoginTimeOutRestoresTheForm)
{
    form->setRequestTimeout(50);
    form->slot_switchToLogginMode(true);
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QString(), false);
    QTest::mouseClick(send(), Qt::LeftButton);
    // The button must be off first, or the wait for it to come on would be over at once and prove
    // nothing.
    ASSERT_FALSE(send()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return send()->isEnabled(); }, 120000));
    EXPECT_FALSE(info()->isVisible());
    EXPECT_EQ(error()->text(), text("QT_BACKUP_BCKP_ONLINE_ACCOUNT_MANAGEMENT_LOGIN_ERROR"));
}

TEST_F(OnlineFormWidgetTest, AgreementOpensInTheLicenceDialogAndTicksNothing)
{
    form->slot_localize();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool seen = false;
        // The dialog is modal and the click below does not return while it is open. The check is
        // therefore queued first and runs inside the dialog's own event loop.
        QTimer::singleShot(0, form.get(), [&seen] {
            vl::view::EulaDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* match = qobject_cast<vl::view::EulaDialog*>(widget); match && match->isVisible())
                    dialog = match;
            if (!dialog) {
                // Another modal dialog has to be closed here, or the click would not return and
                // the test would hang.
                ADD_FAILURE() << "no licence dialog";
                if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    other->reject();
                return;
            }
            seen = true;
            EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("introContrat"))->text(), text("ONLINE_EULA"));
            // Reading only: no acceptance box, one closing button.
            EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("checkContrat"))->isVisible());
            EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->isVisible());
            dialog->findChild<QPushButton*>(QStringLiteral("rejectButton"))->click();
        });
        QTest::mouseClick(child<QPushButton>(*form, "eulaLink"), Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(eula()->isChecked());
    }
}

TEST_F(OnlineFormWidgetTest, ModeSwitchEmptiesPasswordsAndKeepsTheEmail)
{
    fill(QStringLiteral("anna@example.com"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    form->slot_switchToLogginMode(true);
    EXPECT_FALSE(confirmation()->isVisible());
    EXPECT_FALSE(eula()->isVisible());
    EXPECT_EQ(child<QLabel>(*form, "createTitleLabel")->text(), text("QT_BCKP_ONLINE_CONNECT_TO_ONLINE"));
    EXPECT_EQ(send()->text(), text("QT_BCKP_ONLINE_SIGN_IN"));
    form->slot_switchToLogginMode(false);
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_TRUE(confirmation()->text().isEmpty());
    EXPECT_FALSE(eula()->isChecked());
    EXPECT_FALSE(send()->isEnabled());
    EXPECT_EQ(email()->text(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(send()->text(), text("QT_BACKUP_BCKP_CREATEACCOUNT_CREATE"));

    // A language change in log-in mode keeps the log-in texts.
    form->slot_switchToLogginMode(true);
    // Only this key gets a new text, so "Anmelden" on the button proves that slot_localize() read
    // the texts again and chose the login's key, not the creation's.
    setText("QT_BCKP_ONLINE_SIGN_IN", QStringLiteral("Anmelden"));
    form->slot_localize();
    EXPECT_EQ(send()->text(), QStringLiteral("Anmelden"));
    EXPECT_EQ(child<QLabel>(*form, "emailLabel")->text(), text("QT_BACKUP_BCKP_ONLINE_ACCOUNT_CREATION_EMAIL") + "*");
}

TEST_F(OnlineFormWidgetTest, ShowingAgainEmptiesPasswordsAndMessages)
{
    fill(QStringLiteral("anna@example"), QStringLiteral("secret"), QStringLiteral("secret"), true);
    // The incomplete address has to bring up a message first; otherwise an empty label after the
    // next show would mean nothing.
    ASSERT_FALSE(error()->text().isEmpty());
    form->hide();
    form->show();
    EXPECT_TRUE(error()->text().isEmpty());
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_TRUE(confirmation()->text().isEmpty());
    EXPECT_EQ(email()->text(), QStringLiteral("anna@example"));
}

TEST_F(OnlineFormWidgetTest, OtherKeysStayInTheForm)
{
    QWidget holder;
    // Qt passes a key press that a widget ignores on to its parent. The holder ignores it too, so
    // the event would come back not accepted if the form had let it through.
    form->setParent(&holder);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &key);
    EXPECT_TRUE(key.isAccepted());
    // The holder is destroyed at the end of this test and deletes its children; the form has to
    // leave it first, or the unique_ptr would delete it a second time.
    form->setParent(nullptr);
}

} // namespace
} // namespace vl::test
