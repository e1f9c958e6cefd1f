/*
 * Drives the Exchange settings dialog through its own widgets, found by object name, and checks
 * the result in the fields, the mail model and the journal of engine calls. A typical round stores
 * known settings, fixes the engine's answer, then opens the dialog with runOpen, which queues the
 * typing and clicking before exec blocks. Dialog and model live for a whole test, so table-driven
 * rounds reuse both. storeSettings must therefore start each round: it puts the stored values back
 * and empties the journal, so that calls counted afterwards belong to that round.
 */
#include "SyncViewFixture.h"

#include "view/sync/ExchangeSettingsWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

using vl::view::ExchangeSettingsWidget;

class ExchangeSettingsWidgetTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the dialog is built on its mail model; TearDown runs
        // in the opposite order for the same reason.
        SyncViewTest::SetUp();
        dialog = std::make_unique<ExchangeSettingsWidget>(mail, nullptr);
        dialog->slot_localize();
    }
    void TearDown() override
    {
        dialog.reset();
        SyncViewTest::TearDown();
    }

    template <class Widget> Widget* field(const char* name) const
    {
        // Gives null when no child has both this name and this type, and the callers dereference
        // the result unchecked. Renaming an object in the form therefore crashes these tests
        // instead of failing an expectation.
        return dialog->findChild<Widget*>(QString::fromLatin1(name));
    }
    QLineEdit* edit(const char* name) const { return field<QLineEdit>(name); }
    QSpinBox* port() const { return field<QSpinBox>("spinPort"); }

    // Stored settings that the engine has not been asked about.
    void storeSettings(const QString& password = QStringLiteral("stored-pw"), int portNumber = 8443)
    {
        mail->beginUpdate();
        mail->setOWAConfig(QStringLiteral("me@company.example"), QStringLiteral("https://mail.company.example/owa/"),
            QStringLiteral("me"), password, portNumber);
        mail->endUpdate();
        // Cleared last, so that anything recorded while storing does not count towards the calls a
        // test expects.
        vlSyncControl_ClearJournal();
    }

    void type(const char* name, const QString& text)
    {
        QLineEdit* line = edit(name);
        // Key clicks insert at the cursor, so the old text has to go first. With an empty text the
        // field simply ends up empty. Real key events also emit textEdited, which setText would
        // not.
        line->clear();
        QTest::keyClicks(line, text);
    }

    // Opens the dialog modally and runs `whileOpen` inside; answers the
    // messages it raises and reports how many there were.
    int runOpen(const std::function<void()>& whileOpen, bool answerMessagesWithOk = true)
    {
        int messages = 0;
        // Has to be queued before exec, which returns only once the dialog has closed.
        whenModal([&] {
            // Arranged before the step runs, since the step's own click may raise the message.
            // When switched off, the step must answer its messages itself and the returned count
            // stays 0.
            if (answerMessagesWithOk)
                answerMessages(dialog.get(), messages);
            whileOpen();
            // Whatever the step did, the dialog must not stay open past the test.
            whenModal([&] {
                // Visibility is tested when this callback runs, so a dialog the step has already
                // closed is left alone. Rejecting leaves the fields unsaved.
                if (dialog->isVisible())
                    frameButton(dialog.get(), "rejectButton")->click();
            });
        });
        // The result is 0 even after a successful OK, so it cannot tell acceptance from rejection;
        // tests look at the model and the journal instead.
        EXPECT_EQ(dialog->exec(), 0);
        // Answers still queued run now, while what they refer to is alive.
        QCoreApplication::processEvents();
        return messages;
    }

    std::unique_ptr<ExchangeSettingsWidget> dialog;
};

TEST_F(ExchangeSettingsWidgetTest, OkFollowsTheEnginesVerdict)
{
    struct Case {
        const char* name;
        bool verdict;
        int messages;
        bool openAfterOk;
    };
    const Case cases[] = { { "accepted", true, 0, false }, { "refused", false, 1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings();
        engineAnswersOwa(c.verdict);
        bool openAfterOk = false;
        const int messages = runOpen([&] {
            type("editLogin", QStringLiteral("other"));
            frameButton(dialog.get(), "okButton")->click();
            // Read inside the step, because runOpen closes a dialog that is still open and it
            // would look hidden afterwards in both cases.
            openAfterOk = dialog->isVisible();
        });
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(openAfterOk, c.openAfterOk);
        EXPECT_EQ(mail->getOwaConfigOk(), c.verdict);
        // The engine was asked once, with the typed login; a refused login stays in the model.
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetWebMailerConf"), 1u);
        EXPECT_EQ(mail->getOWALogin(), QStringLiteral("other"));
        // In the refused round the dialog was closed by rejection, yet it shows "other" and not
        // the stored "me", because the model kept the refused login.
        EXPECT_EQ(edit("editLogin")->text(), QStringLiteral("other"));
    }
}

TEST_F(ExchangeSettingsWidgetTest, EveryCloseShowsTheModelAgain)
{
    struct Case {
        const char* name;
        std::function<void(ExchangeSettingsWidget&)> close;
    };
    const Case cases[] = {
        { "cancel button", [](ExchangeSettingsWidget& d) { frameButton(&d, "rejectButton")->click(); } },
        { "close button", [](ExchangeSettingsWidget& d) { frameButton(&d, "closeButton")->click(); } },
        { "window system", [](ExchangeSettingsWidget& d) { d.close(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings();
        runOpen([&] {
            type("editMail", QStringLiteral("typed@company.example"));
            type("editPasswd", QStringLiteral("typed-pw"));
            port()->setValue(25);
            c.close(*dialog);
            // Checked before runOpen's own fallback can close the dialog, so it proves that this
            // way of closing works by itself.
            EXPECT_FALSE(dialog->isVisible());
        });
        EXPECT_EQ(edit("editMail")->text(), QStringLiteral("me@company.example"));
        // Empty although the model holds "stored-pw": going back to the model never brings the
        // password into view.
        EXPECT_TRUE(edit("editPasswd")->text().isEmpty());
        EXPECT_EQ(port()->value(), 8443);
        EXPECT_EQ(mail->getOWAMail(), QStringLiteral("me@company.example"));
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetWebMailerConf"), 0u);
    }
}

TEST_F(ExchangeSettingsWidgetTest, APortOutsideWhatTheNetworkKnowsShowsTheDefault)
{
    struct Case {
        int stored;
        int shown;
    };
    EXPECT_EQ(port()->minimum(), 1);
    EXPECT_EQ(port()->maximum(), 65535);
    // Out-of-range values fall back to 443 and are not clamped. A spin box left to itself would
    // turn 70000 into 65535 and -5 into 1, so the range check has to come before the value reaches
    // it.
    for (const auto& c : { Case{ 0, 443 }, Case{ -5, 443 }, Case{ 1, 1 }, Case{ 20000, 20000 }, Case{ 65535, 65535 },
             Case{ 70000, 443 } }) {
        SCOPED_TRACE(c.stored);
        storeSettings(QString(), c.stored);
        engineAnswersOwa(true);
        runOpen([&] {
            EXPECT_EQ(port()->value(), c.shown);
            frameButton(dialog.get(), "okButton")->click();
        });
        // What OK stores is what was shown.
        EXPECT_EQ(mail->getOWAPort(), c.shown);
    }
}

TEST_F(ExchangeSettingsWidgetTest, TheStoredPasswordIsNeverShownAndKeptUntilTyped)
{
    struct Case {
        const char* name;
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        { "left alone", QString(), QStringLiteral("stored-pw") },
        { "typed", QStringLiteral("N3w-Secret!"), QStringLiteral("N3w-Secret!") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings();
        engineAnswersOwa(true);
        runOpen([&] {
            EXPECT_TRUE(edit("editPasswd")->text().isEmpty());
            // The placeholder is what the user sees in place of the password; an empty field on OK
            // means keep the stored one.
            EXPECT_FALSE(edit("editPasswd")->placeholderText().isEmpty());
            if (!c.typed.isEmpty())
                type("editPasswd", c.typed);
            frameButton(dialog.get(), "okButton")->click();
        });
        EXPECT_EQ(mail->getOWAPass(), c.stored);
        EXPECT_TRUE(edit("editPasswd")->text().isEmpty());
        const auto calls = vl::sync::control::callsOf("vlSync_Mailer_SetWebMailerConf");
        // Stops the test here if there is no call, before calls[0] is indexed.
        ASSERT_EQ(calls.size(), 1u);
        // The password is the third argument and the journal holds only its mask, so the model is
        // where the real value is compared.
        EXPECT_EQ(QString::fromStdWString(calls[0].arguments.at(2)), QStringLiteral("***"));
        EXPECT_FALSE(syncJournalText().contains(c.stored));
        EXPECT_FALSE(backupJournalText().contains(c.stored));
    }
}

TEST_F(ExchangeSettingsWidgetTest, TheServerMustBeAWebAddressWithAHost)
{
    struct Case {
        const char* name;
        QString server;
        bool httpWarning;
        bool engineAsked;
    };
    const Case cases[] = {
        { "https", QStringLiteral("https://mail.company.example/owa/"), false, true },
        { "https with port", QStringLiteral("https://mail.company.example:8443/owa/"), false, true },
        { "no scheme", QStringLiteral("mail.company.example/owa/"), false, false },
        { "no host", QStringLiteral("https:///owa/"), false, false },
        { "empty", QString(), false, false },
        { "other scheme", QStringLiteral("ftp://mail.company.example/"), false, false },
        { "plain http, agreed", QStringLiteral("http://mail.company.example/owa/"), true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings();
        engineAnswersOwa(true);
        const int messages = runOpen([&] {
            type("editUrl", c.server);
            frameButton(dialog.get(), "okButton")->click();
        });
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetWebMailerConf"), c.engineAsked ? 1u : 0u);
        // A refused address says so once; http asks once and goes on when agreed.
        EXPECT_EQ(messages, c.engineAsked && !c.httpWarning ? 0 : 1);
    }
}

TEST_F(ExchangeSettingsWidgetTest, PlainHttpDeclinedAsksNothingOfTheEngine)
{
    storeSettings();
    // Passes false because runOpen's default answer presses OK, which would agree to plain http.
    runOpen(
        [&] {
            type("editUrl", QStringLiteral("http://mail.company.example/owa/"));
            // Queued before the click that raises the question, so that the refusal is ready when
            // the box shows.
            whenModal([&] {
                for (auto* message : dialog->findChildren<vl::view::MessageDialog*>())
                    if (message->isVisible())
                        frameButton(message, "rejectButton")->click();
            });
            frameButton(dialog.get(), "okButton")->click();
            EXPECT_TRUE(dialog->isVisible());
        },
        false);
    EXPECT_EQ(vlSyncControl_CallCount("vlSync_Mailer_SetWebMailerConf"), 0u);
}

TEST_F(ExchangeSettingsWidgetTest, ThroughOutlookOnlyThePasswordIsEditable)
{
    // Locked first, then unlocked on the same dialog, so the second round also proves that
    // reopening lifts the lock.
    for (const bool throughOutlook : { true, false }) {
        SCOPED_TRACE(throughOutlook);
        storeSettings();
        mail->setOWAThroughOutlook(throughOutlook);
        engineAnswersOwa(true);
        runOpen([&] {
            for (const char* name : { "editMail", "editUrl", "editLogin" })
                EXPECT_EQ(edit(name)->isReadOnly(), throughOutlook) << name;
            EXPECT_EQ(port()->isEnabled(), !throughOutlook);
            EXPECT_FALSE(edit("editPasswd")->isReadOnly());
            frameButton(dialog.get(), "okButton")->click();
        });
        // All five still go to the engine.
        const auto calls = vl::sync::control::callsOf("vlSync_Mailer_SetWebMailerConf");
        ASSERT_EQ(calls.size(), 1u);
        // The port is the fifth argument; it is sent as 8443 even in the round where its spin box
        // is disabled.
        EXPECT_EQ(QString::fromStdWString(calls[0].arguments.at(4)), QStringLiteral("8443"));
    }
}

TEST_F(ExchangeSettingsWidgetTest, FormAndTexts)
{
    auto* mailers = field<QComboBox>("comboWebMailers");
    ASSERT_EQ(mailers->count(), 1);
    EXPECT_EQ(mailers->itemText(0), QStringLiteral("Exchange 2007"));
    EXPECT_EQ(edit("editPasswd")->echoMode(), QLineEdit::Password);
    vlBackupControl_SetTranslation(L"QT_SYNC_EXAMPLE", L"For instance:");
    // Created after SetUp has already localized once, so it counts only the call below. The
    // translation is set before that call because the labels take their text during it.
    QSignalSpy languageChanged(dialog.get(), &ExchangeSettingsWidget::signal_languageChanged);
    dialog->slot_localize();
    EXPECT_EQ(languageChanged.count(), 1);
    for (const char* name : { "labelEx1", "labelEx3", "labelEx5", "labelEx7", "labelEx9" })
        EXPECT_EQ(field<QLabel>(name)->text(), QStringLiteral("For instance:")) << name;
    EXPECT_EQ(field<QLabel>("labelEx10")->text(), QStringLiteral("443"));
}

} // namespace
