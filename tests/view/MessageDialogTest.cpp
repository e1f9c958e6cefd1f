// The message dialog: height by line count, the support and purchase links,
// escaping of engine texts, link schemes, results and the quit question.

#include "ViewFixture.h"

#include "BrowserRecorder.h"

#include "engine/AppActionController.h"
#include "view/shell/MessageDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

using vl::view::MessageDialog;
using vl::view::VlWindow;

// Examines the message dialog mostly through its "info" label, which infoOf finds and reports if
// it is missing. A test stores a text under a key with setText, hands the key to setInfo(), and
// then reads the text, format and size that the label got. Links are followed by way of the
// label's linkActivated signal into a BrowserRecorder, and the purchase address comes from an
// answer queued in the engine. Where exec() is tested, the key presses and clicks are set on
// timers beforehand, since exec() does not return until the dialog ends.
QLabel* infoOf(const MessageDialog& dialog)
{
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("info"));
    EXPECT_NE(label, nullptr);
    return label;
}

class MessageDialogTest : public vl::test::ViewTest
{
protected:
    // The address depends on the interface language, so it is asked for with the language in force
    // at the call.
    QString supportPage() const
    {
        const QString language = vl::core::AppActionController::getInstance()->getLanguage();
        return branding->getRedirectWebPage(QStringLiteral("support"), language).toString();
    }
};

TEST_F(MessageDialogTest, HeightFollowsTheLineCount)
{
    struct Case {
        const char* name;
        QString text;
        int height;
    };
    // The height is 100 plus 25 for each line feed: three of them give 100 + 3 * 25 = 175. CR LF
    // holds a single line feed and gives 125, and a text without one stays at 100.
    const Case cases[] = {
        { "one line", "Saved.", 100 },
        { "three line feeds", "one\ntwo\nthree\nfour", 175 },
        { "CR LF counts once", "one\r\ntwo", 125 },
        { "unknown key", "", 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText("TEST_MESSAGE", c.text);
        MessageDialog dialog(nullptr);
        dialog.setInfo(QStringLiteral("TEST_MESSAGE"));
        EXPECT_EQ(infoOf(dialog)->size(), QSize(400, c.height));
        // Sync line, OK and Cancel, a tall desktop: header, footer and bar around it.
        EXPECT_EQ(dialog.size(), QSize(404, c.height + 45 + 21 + 40));
        EXPECT_EQ(infoOf(dialog)->text(), c.text);
    }
}

TEST_F(MessageDialogTest, ReusedDialogKeepsTheSizeOfItsMessage)
{
    setText("TEST_ONE", QStringLiteral("First message."));
    setText("TEST_TWO", QStringLiteral("Second\nmessage."));
    MessageDialog dialog(nullptr);
    dialog.setInfo(QStringLiteral("TEST_ONE"));
    dialog.show();
    struct Step {
        const char* key;
        int labelHeight;
    };
    // The dialog is on screen from here on. The same message twice must not make it grow, and
    // going back from two lines to one must make it shrink.
    const Step steps[] = { { "TEST_ONE", 100 }, { "TEST_ONE", 100 }, { "TEST_TWO", 125 }, { "TEST_ONE", 100 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        dialog.setInfo(QString::fromLatin1(step.key));
        // For TEST_ONE the height is 100 + 45 + 21 + 40 = 206, for TEST_TWO it is 231.
        EXPECT_EQ(dialog.size(), QSize(404, step.labelHeight + 45 + 21 + 40));
        EXPECT_EQ(infoOf(dialog)->height(), step.labelHeight);
    }
    dialog.setInfo(QStringList{ QStringLiteral("TEST_TWO") });
    EXPECT_EQ(dialog.size(), QSize(404, 125 + 45 + 21 + 40));
}

TEST_F(MessageDialogTest, KeyListRunsTheTextsTogetherAsPlainText)
{
    setText("TEST_ONE", QStringLiteral("Profile <b>A</b>"));
    setText("TEST_TWO", QStringLiteral("is\nready"));
    MessageDialog dialog(nullptr);
    dialog.setInfo(QStringList{ QStringLiteral("TEST_ONE"), QStringLiteral("TEST_TWO") });
    // The texts are joined with nothing between them, and the tags stay as written because the
    // label shows plain text.
    EXPECT_EQ(infoOf(dialog)->text(), "Profile <b>A</b>is\nready");
    EXPECT_EQ(infoOf(dialog)->textFormat(), Qt::PlainText);
    EXPECT_EQ(infoOf(dialog)->height(), 125);
    // An empty list is accepted and gets the height of a text without line feeds.
    dialog.setInfo(QStringList{});
    EXPECT_EQ(infoOf(dialog)->height(), 100);
}

TEST_F(MessageDialogTest, EngineTextWithoutLinksIsShownAsPlainText)
{
    // As rich text this would make the label look for an image and show a link. As plain text the
    // tags are just characters.
    setText("TEST_MESSAGE", QStringLiteral("<img src=\"file:///etc/passwd\"> <a href=\"file:///\">here</a>"));
    MessageDialog dialog(nullptr);
    dialog.setInfo(QStringLiteral("TEST_MESSAGE"));
    EXPECT_EQ(infoOf(dialog)->textFormat(), Qt::PlainText);
    EXPECT_EQ(infoOf(dialog)->text(), "<img src=\"file:///etc/passwd\"> <a href=\"file:///\">here</a>");
}

TEST_F(MessageDialogTest, SupportContactBecomesALinkOnALineOfItsOwn)
{
    setText("VELMORA_CONTACT_LINK", QStringLiteral("Velmora support"));
    setText("TEST_MESSAGE", QStringLiteral("Ask Velmora support.\r\nOr <write> to Velmora support"));
    MessageDialog dialog(nullptr);
    dialog.setInfo(QStringLiteral("TEST_MESSAGE"));
    // The break belongs to the link, which puts each occurrence on a new line; the address is
    // escaped for use inside the attribute.
    const QString anchor = QStringLiteral("<br/><a href=\"%1\" style=\"color: rgb(233,71,8)\">Velmora support</a>")
                               .arg(supportPage().toHtmlEscaped());
    // The text is escaped, so <write> becomes &lt;write&gt;. CR LF turns into a single break, both
    // mentions of the contact become links, and one more break ends the text.
    EXPECT_EQ(infoOf(dialog)->text(), "Ask " + anchor + ".<br/>Or &lt;write&gt; to " + anchor + "<br/>");
    EXPECT_EQ(infoOf(dialog)->textFormat(), Qt::RichText);
    // Checks the expected address itself; were it empty, both sides of the comparison above would
    // still agree.
    EXPECT_TRUE(supportPage().contains("origine=support"));
    // Sized on the text as the engine gave it: one line feed.
    EXPECT_EQ(infoOf(dialog)->height(), 125);
}

TEST_F(MessageDialogTest, EmptyContactLinkTextMeansNoLink)
{
    // An empty text is found at every position of a string, so it has to mean that there is no
    // contact to link.
    setText("VELMORA_CONTACT_LINK", QString());
    setText("TEST_MESSAGE", QStringLiteral("Nothing to link here."));
    MessageDialog dialog(nullptr);
    dialog.setInfo(QStringLiteral("TEST_MESSAGE"));
    EXPECT_EQ(infoOf(dialog)->text(), "Nothing to link here.");
    EXPECT_EQ(infoOf(dialog)->textFormat(), Qt::PlainText);
}

TEST_F(MessageDialogTest, OnlineStorageMessagesGetThePurchaseLink)
{
    for (const char* key :
        { "QT_BACKUP_BCKP_ONLINE_POPUP_QUOTA_EXCEEDED", "QT_BACKUP_BCKP_ONLINE_POPUP_ACCOUNT_EXPIRED" }) {
        SCOPED_TRACE(key);
        setText(key, QStringLiteral("Space & time\nare up."));
        // Queued before setInfo(), which asks the engine for the address. The & and the quotes in
        // it show whether it is escaped in the attribute.
        vlBackupControl_QueueAnswer("vlBackup_OnlineGetPurchaseLink", L"https://shop.example/buy?a=1&b=\"2\"");
        MessageDialog dialog(nullptr);
        dialog.setInfo(QString::fromLatin1(key));
        EXPECT_EQ(infoOf(dialog)->textFormat(), Qt::RichText);
        EXPECT_EQ(infoOf(dialog)->text(),
            "Space &amp; time<br/>are up.<br/><a href=\"https://shop.example/buy?a=1&amp;b=&quot;2&quot;\" "
            "style=\"color: rgb(233,71,8)\">Buy more online space</a>");
    }
    // Any other key asks the engine for nothing.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_OnlineGetPurchaseLink"), 2u);
}

TEST_F(MessageDialogTest, LinksOpenOnlyWhenTheyAreWebAddresses)
{
    // All these schemes are given to the recorder, so a link of the wrong kind would be recorded
    // too if the dialog passed it on.
    vl::test::BrowserRecorder recorder({ "http", "https", "file", "javascript", "mailto" });
    MessageDialog dialog(nullptr);
    // The signal is sent from the label directly, so no message with such links is needed. Of the
    // six, the two web addresses arrive, in the order sent.
    for (const char* link : { "https://support.example/a", "http://support.example/b", "file:///etc/passwd",
             "javascript:alert(1)", "mailto:someone@example.com", "" })
        emit infoOf(dialog)->linkActivated(QString::fromLatin1(link));
    EXPECT_EQ(recorder.opened,
        (QList<QUrl>{ QUrl(QStringLiteral("https://support.example/a")), QUrl(QStringLiteral("http://support.example/b")) }));
}

TEST_F(MessageDialogTest, ExecAnswersOkOneCancelAndHeaderCloseZero)
{
    struct Case {
        const char* button;
        int result;
    };
    const Case cases[] = { { "okButton", 1 }, { "rejectButton", 0 }, { "closeButton", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        MessageDialog dialog(nullptr);
        dialog.setInfo(QStringLiteral("QT_SYNC_QUIT_APPLICATION"));
        // A dialog run by exec() reports its end by the return value, so this signal must stay
        // silent for all three buttons.
        QSignalSpy closed(&dialog, &VlWindow::signal_windowClosed);
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        // Escape first: it must leave the dialog running.
        QTimer::singleShot(0, &dialog, [&dialog, button] {
            // Runs once exec() has started its event loop. If Escape ended the dialog, the OK case
            // would return 0 instead of 1.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            button->click();
        });
        // If the button does not end the dialog, this does after two minutes, with 42, a result
        // that no case expects: the test fails instead of hanging.
        QTimer::singleShot(120000, &dialog, [&dialog] { dialog.done(42); });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(closed.count(), 0);
    }
}

TEST_F(MessageDialogTest, NoticeWithOkOnly)
{
    MessageDialog dialog(nullptr);
    dialog.setOKCancelButton(VlWindow::OK_BUTTON);
    dialog.setInfo(QStringLiteral("QT_BCK_ERROR_LOADING_DLL"));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isHidden());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("rejectButton"))->isHidden());
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->text(), "OK");
    // The Return key alone has to press OK, the one button left.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
    EXPECT_EQ(dialog.exec(), 1);
}

TEST_F(MessageDialogTest, BackupLineHasNoHeaderCloseButtonAndPopupFlags)
{
    useBackupLine();
    MessageDialog dialog(nullptr);
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->isHidden());
    // The flags are compared as a whole, so a hint too many fails as well as one missing.
    EXPECT_EQ(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
}

TEST_F(MessageDialogTest, LocalizeSetsTheQuitQuestionWithoutResizing)
{
    MessageDialog dialog(nullptr);
    const QSize before = dialog.size();
    // The title here and the button text below get other values first, so the checks see the work
    // of slot_localize and not what the constructor had set.
    dialog.setTitle(QStringLiteral("other"));
    dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->setText(QStringLiteral("x"));
    // Called by name through the meta-object system, which reaches a slot whatever its C++ access.
    QMetaObject::invokeMethod(&dialog, "slot_localize");
    EXPECT_EQ(infoOf(dialog)->text(), "Do you really want to quit?");
    EXPECT_EQ(dialog.windowTitle(), "Velmora");
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->text(), "OK");
    // The question is put in place without the sizing that setInfo() does, so the dialog keeps the
    // size it had.
    EXPECT_EQ(dialog.size(), before);
}

} // namespace
