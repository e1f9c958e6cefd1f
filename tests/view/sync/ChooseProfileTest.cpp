// The sync line's profile chooser on the scripted sync engine: deleting the
// chosen profile chooses its neighbour, an emptied list is reported, and a
// refused password leaves neither the field nor the profile holding it.

#include "SyncViewFixture.h"

#include "engine/ActionControllerLazyFactory.h"
#include "engine/AppActionController.h"
#include "engine/IActionController.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/ProfileModel.h"
#include "view/backup/ChooseProfile.h"
#include "view/backup/DeleteProfileWidget.h"
#include "view/shell/MessageDialog.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/shell/ViewText.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>


namespace {

using vl::view::ChooseProfile;
using vl::view::DeleteProfileWidget;

const wchar_t kDeletionEnd[] = L"<delete state=\"end\"/>";


// Answers every message box the chooser shows with OK while it lives, counting them.
struct MessageAnswers {
    // Polls with a timer because a modal box blocks the code that opened it: the timer still fires
    // in the box's own event loop. The chooser is the connection's context, so the lambda is not
    // called once the chooser is gone, and the timer ends with this object.
    explicit MessageAnswers(QWidget* chooser)
    {
        QObject::connect(&timer, &QTimer::timeout, chooser, [this, chooser] {
            for (auto* message : chooser->findChildren<vl::view::MessageDialog*>())
                if (message->isVisible()) {
                    // Hidden boxes may still be children of the chooser, so the visibility test
                    // above keeps an answered box from being counted again at the next tick.
                    ++count;
                    message->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                }
        });
        timer.start(5);
    }
    QTimer timer;
    int count = 0;
};

// The controller's word that the engine reported a deletion's end.
void reportDeletionEnd()
{
    QMetaObject::invokeMethod(
        vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT)
            .data(),
        "signal_profileDeleted");
}

// The chooser's please-wait overlay is up.
bool pleaseWaitShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<vl::view::PleaseWaitDialog*>(widget) && widget->isVisible())
            return true;
    return false;
}

class ChooseProfileTest : public vl::test::SyncViewTest
{
protected:
    void TearDown() override
    {
        // The question mark test ends with "AR" set, and the controller is a shared instance, so
        // the language would carry over into the next test.
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        // Typing a password and pressing Return leaves a profile in the shared login model; this
        // takes it out again.
        vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile({});
        vl::core::ActionControllerLazyFactory::release();
        SyncViewTest::TearDown();
    }

    // Queues one answer to the engine's list call, so it has to run before the read it is meant
    // for: before makeChooser(), and again before a deletion's end is reported. For "A" the entry
    // carries the name "A" and the hint "hint of A"; no names give an empty root element. Names go
    // in unescaped, so they must not hold markup characters.
    static void listProfiles(const QStringList& names)
    {
        QString xml = QStringLiteral("<as_xml>");
        for (const QString& name : names)
            xml += QStringLiteral("<profile><name>%1</name><hint>hint of %1</hint></profile>").arg(name);
        vlSyncControl_QueueApiResult(
            "vlSync_GetProfileList", (xml + QStringLiteral("</as_xml>")).toStdWString().c_str(), 1, 0);
    }
    // The engine's list answer must be queued before this is called, since the chooser is expected
    // to show the profiles as soon as it is made.
    static std::unique_ptr<ChooseProfile> makeChooser()
    {
        auto chooser = std::make_unique<ChooseProfile>(vl::model::ModelLazyFactory::getLoginProfileModel(), nullptr);
        // As the login window wires it.
        QObject::connect(
            vl::core::ActionControllerLazyFactory::getActionController(vl::branding::IBranding::PRODUCT_LINE_CURRENT)
                .data(),
            SIGNAL(signal_profileDeleted()), chooser.get(), SLOT(slot_profileDeletedUpdate()));
        return chooser;
    }
    // Arms the answers to the two confirmation dialogs and returns at once. Call it before
    // clicking deleteButton: that click stays inside the dialogs until they are closed, so nothing
    // placed after it could answer them.
    static void answerDeletion()
    {
        QTimer::singleShot(0, qApp, [] {
            auto* first = activeDeletion();
            ASSERT_NE(first, nullptr);
            first->findChild<QCheckBox*>(QStringLiteral("confirmDeleteCheckBox"))->click();
            // Posted before the first dialog's OK is pressed, because that click may itself open
            // the second dialog and not return until it is closed.
            QTimer::singleShot(0, qApp, [] {
                auto* second = activeDeletion();
                ASSERT_NE(second, nullptr);
                second->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            first->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
    }
    // Gives the first deletion dialog that is visible, or null if none is. The callers check for
    // null before they touch its buttons.
    static DeleteProfileWidget* activeDeletion()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<DeleteProfileWidget*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

// The engine deletes after its answer: the chooser waits, overlaid, until
// the end is reported, then reads the list again and chooses the deleted
// profile's neighbour; a deletion that failed leaves it chosen and says so.
TEST_F(ChooseProfileTest, DeletionIsAwaitedThenTheListIsReadAgain)
{
    struct Case {
        const char* name;
        int chosen;
        const wchar_t* end;
        QStringList readAgain;
        const char* next;
        int refusals;
    };
    // The neighbour is the profile that takes over the deleted one's index, or the new last one.
    // Deleting index 1 of A, B, C and reading back A, C, D chooses C; deleting index 2 and reading
    // back A, B leaves no index 2, so B is chosen. The D shows that the list comes from the second
    // reading and not from dropping an entry of the first.
    const Case cases[] = {
        { "first", 0, kDeletionEnd, { "B", "C" }, "B", 0 },
        { "middle", 1, kDeletionEnd, { "A", "C", "D" }, "C", 0 },
        { "last", 2, kDeletionEnd, { "A", "B" }, "B", 0 },
        { "failed", 1, L"<error code=\"5\" criticity=\"ERROR\">held</error>", { "A", "B", "C" }, "B", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listProfiles({ "A", "B", "C" });
        auto chooser = makeChooser();
        auto* combo = chooser->findChild<QComboBox*>(QStringLiteral("selectProfil"));
        auto* password = chooser->findChild<QLineEdit*>(QStringLiteral("password"));
        combo->setCurrentIndex(c.chosen);
        QTest::keyClicks(password, QStringLiteral("typed"));
        // Has to be armed before the click below, which returns only after both confirmations are
        // answered.
        answerDeletion();
        chooser->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_DeleteProfile"), 1u);
        // Still the one reading made for the new chooser: confirming the deletion alone must not
        // read the list again.
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetProfileList"), 1u);
        EXPECT_EQ(combo->count(), 3);
        EXPECT_TRUE(pleaseWaitShown());

        // The end, as the controller says it from the engine's event (the
        // events themselves reach the first controller of the process).
        QTest::qWait(0);
        // Running the event loop without a reported end must not lift the overlay or change the
        // list.
        EXPECT_TRUE(pleaseWaitShown());
        EXPECT_EQ(combo->count(), 3);
        // Queued only now, after the first list has been used, so that it answers the second
        // reading.
        listProfiles(c.readAgain);
        // Without this the box of the failed case would wait for a click and the test would hang.
        // In the other cases the count has to stay 0.
        MessageAnswers refusals(chooser.get());
        // Posted, so that the end arrives while the wait below runs the event loop, as an engine
        // event would.
        QTimer::singleShot(0, qApp, [] { reportDeletionEnd(); });
        // The limit is in milliseconds, two minutes at most; the wait stops as soon as the overlay
        // is gone.
        ASSERT_TRUE(QTest::qWaitFor([] { return !pleaseWaitShown(); }, 120000));
        EXPECT_EQ(refusals.count, c.refusals);
        EXPECT_EQ(vlSyncControl_CallCount("vlSync_GetProfileList"), 2u);
        // The call counts above are per case, so the journal has to start empty for the next one.
        vlSyncControl_ClearJournal();
        EXPECT_EQ(combo->currentText(), QLatin1String(c.next));
        QStringList left;
        for (int i = 0; i < combo->count(); ++i)
            left << combo->itemText(i);
        EXPECT_EQ(left, c.readAgain);
        // The typed password goes in the failed case too, although the same profile stays chosen.
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(
            chooser->findChild<QLineEdit*>(QStringLiteral("hintInfo"))->text(), QStringLiteral("hint of ") + c.next);
        EXPECT_FALSE(chooser->findChild<QCheckBox*>(QStringLiteral("passwordForgot"))->isChecked());
    }
}

TEST_F(ChooseProfileTest, DeletingTheLastProfileReportsAnEmptyListAndMayEndTheChooser)
{
    listProfiles({ "Only" });
    auto chooser = makeChooser();
    int emptied = 0;
    // The handler destroys the chooser from inside the chooser's own signal, so the chooser must
    // not touch its members after emitting it. qApp is the context because the chooser does not
    // outlive the call.
    QObject::connect(
        chooser.get(), &vl::view::AbstractChooseProfileWidget::signal_profileListEmpty, qApp, [&chooser, &emptied] {
            ++emptied;
            chooser.reset();
        });
    answerDeletion();
    chooser->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    // Confirming is not enough: the list counts as emptied only after the reported end and the
    // second reading.
    EXPECT_EQ(emptied, 0);
    listProfiles({});
    QTimer::singleShot(0, qApp, [] { reportDeletionEnd(); });
    ASSERT_TRUE(QTest::qWaitFor([&emptied] { return emptied > 0; }, 120000));
    EXPECT_EQ(emptied, 1);
    EXPECT_FALSE(chooser);
    // The overlay must go down even though its chooser was destroyed on the way.
    EXPECT_FALSE(pleaseWaitShown());
}

// Refused at once: nothing is awaited, and the person is told.
TEST_F(ChooseProfileTest, DeletionRefusedAtOnceIsSaidWithoutWaiting)
{
    listProfiles({ "A", "B" });
    auto chooser = makeChooser();
    vlSyncControl_QueueApiResult("vlSync_DeleteProfile", L"<error code=\"6\" criticity=\"ERROR\">busy</error>", 0, 0);
    // Armed before the click, since the refusal box opens while the click is still running. That
    // is why the count can be checked straight after it, with no wait.
    MessageAnswers refusals(chooser.get());
    answerDeletion();
    chooser->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    EXPECT_EQ(refusals.count, 1);
    EXPECT_FALSE(pleaseWaitShown());
    EXPECT_EQ(chooser->findChild<QComboBox*>(QStringLiteral("selectProfil"))->count(), 2);
}

TEST_F(ChooseProfileTest, EmptyListDisablesOpeningAndDeleting)
{
    listProfiles({});
    auto chooser = makeChooser();
    QSignalSpy open(chooser.get(), &vl::view::AbstractChooseProfileWidget::signal_openProfile);
    for (const char* name : { "okButton", "deleteButton" })
        EXPECT_FALSE(chooser->findChild<QPushButton*>(QLatin1String(name))->isEnabled()) << name;
    EXPECT_FALSE(chooser->findChild<QLineEdit*>(QStringLiteral("password"))->isEnabled());
    // Calls the slot directly, past the disabled button, to show that the slot itself turns down
    // an empty list.
    QMetaObject::invokeMethod(chooser.get(), "slot_openButton");
    EXPECT_EQ(open.count(), 0);
}

TEST_F(ChooseProfileTest, RefusedPasswordLeavesTheFieldAndTheProfile)
{
    listProfiles({ "A" });
    auto chooser = makeChooser();
    auto* password = chooser->findChild<QLineEdit*>(QStringLiteral("password"));
    QTest::keyClicks(password, QStringLiteral("wrong"));
    QTest::keyClick(password, Qt::Key_Return);
    // The profile is held from here on, so the same object can be looked at after the refusal.
    const auto profile = vl::model::ModelLazyFactory::getLoginProfileModel()->getProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->getProfilePassword1(), QStringLiteral("wrong"));
    int messages = 0;
    // Must be armed before the slot runs, because the message it opens waits for an answer.
    answerMessages(chooser.get(), messages);
    chooser->slot_profileOpenError();
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(profile->getProfilePassword1().isEmpty());
}

// A screen reader announces the refusal as an alert, with its own message.
TEST_F(ChooseProfileTest, RefusedPasswordIsAnnouncedAsAnAlert)
{
    listProfiles({ "A" });
    auto chooser = makeChooser();
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // Role and name are read while the box is up and checked only after the slot has returned.
    // Pressing OK comes last, since it closes the box being examined.
    whenModal([&] {
        for (auto* message : chooser->findChildren<vl::view::MessageDialog*>()) {
            if (!message->isVisible())
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(message);
            // With no accessible interface the role stays NoRole and the name empty, so the checks
            // below fail instead of the test crashing here.
            role = accessible ? accessible->role() : QAccessible::NoRole;
            name = accessible ? accessible->text(QAccessible::Name) : QString();
            message->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        }
    });
    chooser->slot_profileOpenError();
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name, vl::view::translate("QT_SYNC_MAIN_INVALID_PASSWORD"));
}

// The box sits at the right end of its text, and so does the question mark:
// at the end of a left-to-right text, at the start of a right-to-left one.
// Only marks already standing at that end give way to it; a question inside
// the text keeps its mark.
TEST_F(ChooseProfileTest, QuestionMarkStandsBesideTheBoxAndTheTextKeepsItsOwn)
{
    struct Case {
        const char* name;
        const char* language;
        const wchar_t* translation;
        QString shown;
    };
    const Case cases[] = {
        { "plain", "EN", L"Forgot your password", QStringLiteral("Forgot your password?") },
        { "mark inside", "EN", L"Forgot your password? Delete this profile",
            QStringLiteral("Forgot your password? Delete this profile?") },
        { "mark at the end", "FR", L"Mot de passe oublié ?", QStringLiteral("Mot de passe oublié ?") },
        { "marks at the end", "EN", L"Forgot??", QStringLiteral("Forgot?") },
        { "unknown key", "EN", L"", QStringLiteral("?") },
        { "right to left", "AR", L"?Forgot? Delete", QStringLiteral("?Forgot? Delete") },
        { "right to left, mark inside", "AR", L"Forgot? Delete", QStringLiteral("?Forgot? Delete") },
    };
    listProfiles({ QStringLiteral("A") });
    auto chooser = makeChooser();
    auto* box = chooser->findChild<QCheckBox*>(QStringLiteral("passwordForgot"));
    ASSERT_NE(box, nullptr);
    const auto app = vl::core::AppActionController::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_SetTranslation(L"QT_SYNC_IHM_PASSWD_FORGOT", c.translation);
        app->setLanguage(QLatin1String(c.language));
        // The one chooser is localised anew for each case. Text and language must both be set
        // before this, as it is here that the box takes them up.
        ASSERT_TRUE(QMetaObject::invokeMethod(chooser.get(), "slot_localize"));
        EXPECT_EQ(box->text(), c.shown);
    }
}

// The shipped English text reads as its key says, with the mark beside the box.
TEST_F(ChooseProfileTest, ForgottenPasswordTextKeepsItsQuestion)
{
    listProfiles({ QStringLiteral("A") });
    auto chooser = makeChooser();
    auto* box = chooser->findChild<QCheckBox*>(QStringLiteral("passwordForgot"));
    ASSERT_NE(box, nullptr);
    const QString key
        = vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_IHM_PASSWD_FORGOT"));
    // Every string starts with an empty one, so without this the next check could pass with no
    // translation at all.
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(box->text().startsWith(key)) << box->text().toStdString();
    EXPECT_TRUE(box->text().endsWith(QLatin1Char('?')));
}

} // namespace
