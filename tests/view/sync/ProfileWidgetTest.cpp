/*
 * Drives the profile page through its own child widgets and reads the outcome in three places: the
 * numbers sent by signal_profileValidated, the shared model and the message labels. One run of the
 * check sends a name result, 2 or 3, then a password result, 1 or 4 to 7, and adds a final 0 when
 * both passed. The tests clear the spy just before the step they measure, so a count or a list
 * belongs to that step alone. The keypad tests need an active window, because the key goes to the
 * field that had the focus last.
 */
#include "SyncViewFixture.h"

#include "engine/AppActionController.h"
#include "engine/RequestResult.h"
#include "model/ProfileModel.h"
#include "view/sync/PinCodeDialog.h"
#include "view/sync/ProfileWidget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::view::ProfileWidget;

class ProfileWidgetTest : public vl::test::SyncViewTest
{
protected:
    // The language is set before the page is built and the page is localized before the spy
    // exists, so whatever the page sends while it is being set up does not count as a result.
    void SetUp() override
    {
        SyncViewTest::SetUp();
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        model = QSharedPointer<vl::model::ProfileModel>::create();
        page = std::make_unique<ProfileWidget>(model, nullptr);
        page->slot_localize();
        results = std::make_unique<QSignalSpy>(page.get(), &ProfileWidget::signal_profileValidated);
    }
    void TearDown() override
    {
        // The spy goes before the page it watches, and the page before the base fixture is taken
        // down. The language is put back because the controller is one shared instance that
        // outlives the test.
        results.reset();
        page.reset();
        vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
        SyncViewTest::TearDown();
    }

    [[nodiscard]] QLineEdit* field(const char* name) const
    {
        // findChild gives null for an unknown object name, and the callers use the result
        // unchecked, so a field renamed in the page crashes the tests instead of failing an
        // expectation.
        return page->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QLabel* label(const char* name) const { return page->findChild<QLabel*>(QString::fromLatin1(name)); }
    // Flattens the first argument of each recorded signal into one list, so a single comparison
    // checks the numbers, their order and how many there were.
    [[nodiscard]] QList<int> emitted() const
    {
        QList<int> list;
        for (const auto& arguments : *results)
            list << arguments.at(0).toInt();
        return list;
    }
    // The fields as given, then one edit notice: one validation run.
    void fill(const QString& name, const QString& password, const QString& confirmation)
    {
        // setText does not send textEdited, which Qt keeps for edits by the user. That lets three
        // fields be filled without three runs driven by textEdited.
        field("name")->setText(name);
        field("password_1")->setText(password);
        field("password_2")->setText(confirmation);
        // Drops whatever the filling sent, so the list holds only the run started by the next
        // line. The hint serves as sender because its text has no part in the results.
        results->clear();
        emit field("hint")->textEdited(field("hint")->text());
    }
    // The page shown in an active window, the keyboard in `name`.
    void showActive()
    {
        page->show();
        page->activateWindow();
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on
        // without an active window. The wait lasts up to 120000 milliseconds and ends as soon as
        // the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get(), 120000));
    }
    // The keypad key that carries `label`.
    [[nodiscard]] QPushButton* key(const QString& label) const
    {
        // Searches below the keypad only, so a button elsewhere on the page with the same text
        // cannot match. Without a match the result is null, which the click helpers cannot use.
        for (auto* button : page->findChild<vl::view::PinCodeDialog*>()->findChildren<QPushButton*>())
            if (button->text() == label)
                return button;
        return nullptr;
    }
    static QString translated(const char* key)
    {
        return vl::core::AppActionController::getInstance()->translate(QString::fromLatin1(key));
    }

    // The page is given this same object, so the tests read here what the page wrote.
    QSharedPointer<vl::model::ProfileModel> model;
    std::unique_ptr<ProfileWidget> page;
    std::unique_ptr<QSignalSpy> results;
};

// Runs a table through one page. The rows also fix the order of the password rules: "a.b" has
// three characters yet gives 4, so the character rule comes before the length rule, and only a
// password that passes both is compared with its confirmation.
TEST_F(ProfileWidgetTest, EachEditValidatesNameAndPassword)
{
    // The page appends this list to the translated sentence, and the comparison is literal, so the
    // spaces and the second colon count too.
    const QString forbidden = QStringLiteral(" : / @ : ? \" <> .");
    struct Case {
        const char* name;
        QString profile, password, confirmation;
        QList<int> results;
        QString passwordMessage; // empty: hidden
    };
    // Name and password are judged apart: "a|b" with a good password gives 3 and 1, while "Travel"
    // with "abc" gives 2 and 5. The closing 0 appears only in rows with both 2 and 1. Lengths are
    // tested on both sides of each limit, at 3 and 4 and at 16 and 17.
    const Case cases[] = {
        { "all valid", "Travel", "abcd", "abcd", { 2, 1, 0 }, {} },
        { "full stop in the name", "a.b", "abcd", "abcd", { 3, 1 }, {} },
        { "bar in the name", "a|b", "abcd", "abcd", { 3, 1 }, {} },
        { "name of spaces", "   ", "abcd", "abcd", { 3, 1 }, {} },
        { "name trimmed", "  Travel  ", "abcd", "abcd", { 2, 1, 0 }, {} },
        { "3 characters", "Travel", "abc", "abc", { 2, 5 }, translated("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH") },
        { "4 characters", "Travel", "abcd", "abcd", { 2, 1, 0 }, {} },
        { "16 characters", "Travel", "abcdefghijklmnop", "abcdefghijklmnop", { 2, 1, 0 }, {} },
        { "17 characters", "Travel", "abcdefghijklmnopq", "abcdefghijklmnopq", { 2, 6 },
            translated("QT_SYNC_MAIN_PASSWORD_TOLONGENOUGH") },
        { "full stop, also too short", "Travel", "a.b", "a.b", { 2, 4 },
            translated("QT_SYNC_MAIN_PASSWORD_INVALID_CHAR_ERROR") + forbidden },
        { "at sign", "Travel", "ab@cd", "ab@cd", { 2, 4 },
            translated("QT_SYNC_MAIN_PASSWORD_INVALID_CHAR_ERROR") + forbidden },
        { "star, hash, backslash, space allowed", "Travel", "a*#\\ b", "a*#\\ b", { 2, 1, 0 }, {} },
        { "wrong confirmation", "Travel", "abcd", "abce", { 2, 7 }, translated("QT_SYNC_MAIN_PASSWORD_WARNING") },
        { "empty password: the rule", "Travel", "", "", { 2, 5 }, translated("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH") },
        { "nothing at all", "", "", "", { 3, 5 }, translated("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH") },
    };
    // The page is not rebuilt between rows, so each row also checks that the message of the row
    // before is gone. After "3 characters" shows the length rule, "4 characters" must hide it
    // again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.profile, c.password, c.confirmation);
        EXPECT_EQ(emitted(), c.results);
        // The model gets the name without outer spaces, "  Travel  " becoming "Travel", but the
        // passwords exactly as typed, even when they were refused.
        EXPECT_EQ(model->getProfileName(), c.profile.trimmed());
        EXPECT_EQ(model->getProfilePassword1(), c.password);
        EXPECT_EQ(model->getProfilePassword2(), c.confirmation);
        // The page is not shown in this test, so isVisible() would be false for both labels
        // whatever the result. isHidden() still tells whether the page has shown or hidden the
        // label itself.
        EXPECT_EQ(label("msmCharacProfil")->isHidden(), !c.results.contains(3));
        EXPECT_EQ(label("msmErrorPassword")->isHidden(), c.passwordMessage.isEmpty());
        if (!c.passwordMessage.isEmpty())
            EXPECT_EQ(label("msmErrorPassword")->text(), c.passwordMessage);
    }
}

// Next waits for a password of 4 to 16 characters: from the first sight of
// the page, and again whenever the field is emptied, the page says so.
TEST_F(ProfileWidgetTest, AnEmptyPasswordShowsWhatNextWaitsFor)
{
    const QString rule = translated("QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH");
    // With an empty translation the comparisons below would also pass on a blank label.
    ASSERT_FALSE(rule.isEmpty());
    // The message is still hidden on a page that was built and localized; showing the page is what
    // brings it up, with no edit made.
    EXPECT_TRUE(label("msmErrorPassword")->isHidden());
    page->show();
    EXPECT_FALSE(label("msmErrorPassword")->isHidden());
    EXPECT_EQ(label("msmErrorPassword")->text(), rule);

    fill(QStringLiteral("Travel"), QStringLiteral("abcd"), QStringLiteral("abcd"));
    EXPECT_EQ(emitted().last(), 0);
    EXPECT_TRUE(label("msmErrorPassword")->isHidden());

    fill(QStringLiteral("Travel"), QString(), QStringLiteral("abcd"));
    EXPECT_NE(emitted().last(), 0);
    EXPECT_FALSE(label("msmErrorPassword")->isHidden());
    EXPECT_EQ(label("msmErrorPassword")->text(), rule);

    // In the language chosen later as well.
    vlBackupControl_SetTranslation(L"QT_SYNC_MAIN_PASSWORD_NOTLONGENOUGH", L"Au moins 4 caract\u00e8res.");
    // No field is edited here, so localizing alone has to put the new text into a message that is
    // already on display.
    page->slot_localize();
    EXPECT_EQ(label("msmErrorPassword")->text(), QStringLiteral("Au moins 4 caract\u00e8res."));
}

TEST_F(ProfileWidgetTest, EditingAnyFieldRunsTheCheck)
{
    for (const char* name : { "name", "password_1", "password_2", "hint" }) {
        SCOPED_TRACE(name);
        results->clear();
        QTest::keyClicks(field(name), QStringLiteral("x"));
        // Two and not three, because no run here can pass: the password is empty at first and then
        // a single "x", which is too short, so the closing 0 is never sent.
        EXPECT_EQ(results->count(), 2) << "name and password results";
    }
    EXPECT_EQ(model->getProfileHint(), field("hint")->text());
}

TEST_F(ProfileWidgetTest, KeypadClickTypesOneLabelThenValidates)
{
    showActive();
    field("password_1")->setFocus();
    QTest::keyClicks(field("password_1"), QStringLiteral("abc"));
    // Typing "abc" ran the check once for each letter. Those results are dropped so that the list
    // below belongs to the keypad click.
    results->clear();

    QTest::mouseClick(key(QStringLiteral("7")), Qt::LeftButton);
    EXPECT_EQ(field("password_1")->text(), QStringLiteral("abc7"));
    EXPECT_EQ(model->getProfilePassword1(), QStringLiteral("abc7"));
    // One run of the check, on the new text: long enough, confirmation missing.
    EXPECT_EQ(emitted(), QList<int>({ 2, 7 }));

    // The target is the field left last.
    field("hint")->setFocus();
    QTest::keyClicks(field("hint"), QStringLiteral("h"));
    results->clear();
    QTest::mouseClick(key(QStringLiteral("#")), Qt::LeftButton);
    EXPECT_EQ(field("hint")->text(), QStringLiteral("h#"));
    EXPECT_EQ(field("password_1")->text(), QStringLiteral("abc7"));
    EXPECT_EQ(model->getProfileHint(), QStringLiteral("h#"));
    // The password is still "abc7" with no confirmation, so this run ends with a failed password
    // and sends no 0.
    EXPECT_EQ(results->count(), 2);
}

// A person clicks into an empty field and types the PIN on the keypad only,
// then does the same in the confirmation.
TEST_F(ProfileWidgetTest, KeypadTypesIntoTheEmptyFieldClickedLast)
{
    showActive();
    for (const char* name : { "password_1", "password_2" }) {
        SCOPED_TRACE(name);
        auto* password = field(name);
        // The click lands 4 pixels from the left edge at half height, inside the field, so the
        // focus arrives by mouse as it does for a user.
        QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(4, password->height() / 2));
        ASSERT_TRUE(password->hasFocus());
        // The digit 1 comes twice in a row, so a key that ignored a repeated press would leave
        // "471".
        for (const char* label : { "4", "7", "1", "1" })
            QTest::mouseClick(key(QLatin1String(label)), Qt::LeftButton);
        EXPECT_EQ(password->text(), QStringLiteral("4711"));
    }
    EXPECT_EQ(model->getProfilePassword1(), QStringLiteral("4711"));
    EXPECT_EQ(model->getProfilePassword2(), QStringLiteral("4711"));
}

TEST_F(ProfileWidgetTest, KeypadReplacesOnlyTheLiveSelection)
{
    showActive();
    auto* password = field("password_1");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("1212"));
    // Selects the second "12" of "1212". Code that looked for the selected text instead of using
    // its position would hit the first one and give "*12".
    password->setSelection(2, 2);
    results->clear();

    QTest::mouseClick(key(QStringLiteral("*")), Qt::LeftButton);
    // The same run earlier in the field stays as it is.
    EXPECT_EQ(password->text(), QStringLiteral("12*"));
    EXPECT_EQ(model->getProfilePassword1(), QStringLiteral("12*"));
    // "12*" has three characters and an empty confirmation. The result is 5 and not 7, since
    // length is judged before the confirmation.
    EXPECT_EQ(emitted(), QList<int>({ 2, 5 }));

    // The next key, with nothing selected, goes in at the cursor.
    QTest::mouseClick(key(QStringLiteral("0")), Qt::LeftButton);
    EXPECT_EQ(password->text(), QStringLiteral("12*0"));
}

TEST_F(ProfileWidgetTest, DroppedSelectionIsNotReplaced)
{
    showActive();
    auto* password = field("password_1");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("1212"));
    password->setSelection(0, 2);
    // The user clicks into the field again: the selection is gone.
    password->setCursorPosition(4);
    // A remembered selection of the first two characters would turn "1212" into "912". The key has
    // to be added at the cursor, which is at the end.
    QTest::mouseClick(key(QStringLiteral("9")), Qt::LeftButton);
    EXPECT_EQ(password->text(), QStringLiteral("12129"));

    // A selection made in another field is never replaced in this one.
    field("hint")->setFocus();
    QTest::keyClicks(field("hint"), QStringLiteral("12"));
    // The hint's selected text "12" also occurs in the password, so a selection carried over from
    // one field to the other would show as a changed password.
    field("hint")->selectAll();
    password->setFocus();
    password->setCursorPosition(0);
    QTest::mouseClick(key(QStringLiteral("5")), Qt::LeftButton);
    // The 5 goes in at position 0, in front of "12129", and nothing is removed.
    EXPECT_EQ(password->text(), QStringLiteral("512129"));
    EXPECT_EQ(field("hint")->text(), QStringLiteral("12"));
}

// Select "23" in "1234", go to the confirmation, click back at the end of
// the password: the selection is gone, and the key goes in at the cursor.
TEST_F(ProfileWidgetTest, SelectionLeftForAnotherFieldIsNotReplaced)
{
    showActive();
    auto* password = field("password_1");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("1234"));
    // Start 1 and length 2 cover "23". If this selection were still used after the detour, the key
    // would give "154" instead of "12345".
    password->setSelection(1, 2);
    ASSERT_EQ(password->selectedText(), QStringLiteral("23"));

    auto* confirmation = field("password_2");
    QTest::mouseClick(confirmation, Qt::LeftButton, {}, QPoint(4, confirmation->height() / 2));
    ASSERT_TRUE(confirmation->hasFocus());
    // Clicking 4 pixels from the right edge puts the cursor behind the last character, as long as
    // the text is shorter than the field. The check of the cursor position below confirms that.
    QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(password->width() - 4, password->height() / 2));
    ASSERT_TRUE(password->hasFocus());
    ASSERT_EQ(password->cursorPosition(), 4);

    QTest::mouseClick(key(QStringLiteral("5")), Qt::LeftButton);
    EXPECT_EQ(password->text(), QStringLiteral("12345"));
    EXPECT_EQ(model->getProfilePassword1(), QStringLiteral("12345"));
    EXPECT_TRUE(confirmation->text().isEmpty());
}

// The keypad inside the page is no dialog: after a key, Escape leaves it on
// the page and Return does not type the key again.
TEST_F(ProfileWidgetTest, DialogKeysAfterAKeyLeaveTheKeypadAlone)
{
    showActive();
    auto* keypad = page->findChild<vl::view::PinCodeDialog*>();
    ASSERT_NE(keypad, nullptr);
    auto* password = field("password_1");
    password->setFocus();
    QTest::mouseClick(key(QStringLiteral("8")), Qt::LeftButton);
    ASSERT_EQ(password->text(), QStringLiteral("8"));

    // In a QDialog Escape rejects and so hides the dialog, and Return and Enter press its default
    // button. On the embedded keypad the first would make it vanish and the others could type a
    // second "8".
    for (const auto dialogKey : { Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(dialogKey);
        // The focus is read anew on each pass, because the key sent before may have moved it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, dialogKey);
        // Even a key press that reaches the keypad itself.
        QTest::keyClick(keypad, dialogKey);
        EXPECT_TRUE(keypad->isVisible());
        EXPECT_EQ(password->text(), QStringLiteral("8"));
    }
    // The same key still types after all three, so the keypad is not just visible but working.
    QTest::mouseClick(key(QStringLiteral("8")), Qt::LeftButton);
    EXPECT_EQ(password->text(), QStringLiteral("88"));
}

TEST_F(ProfileWidgetTest, LanguageChangeKeepsATypedName)
{
    // An untouched page offers the translated default name fully selected, so the first typed
    // letter replaces it.
    EXPECT_EQ(field("name")->text(), translated("QT_SYNC_DEFAULT_PROFILENAME"));
    EXPECT_EQ(field("name")->selectedText(), field("name")->text());

    vlBackupControl_SetTranslation(L"QT_SYNC_DEFAULT_PROFILENAME", L"Mon profil");
    page->slot_localize();
    EXPECT_EQ(field("name")->text(), QStringLiteral("Mon profil"));

    showActive();
    field("name")->setFocus();
    field("name")->selectAll();
    // Typing over the selected default makes the name the user's own. From then on a new default,
    // here "Mein Profil", must reach neither the field nor the model.
    QTest::keyClicks(field("name"), QStringLiteral("Holiday"));
    ASSERT_EQ(model->getProfileName(), QStringLiteral("Holiday"));
    vlBackupControl_SetTranslation(L"QT_SYNC_DEFAULT_PROFILENAME", L"Mein Profil");
    page->slot_localize();
    EXPECT_EQ(field("name")->text(), QStringLiteral("Holiday"));
    EXPECT_EQ(model->getProfileName(), QStringLiteral("Holiday"));
}

TEST_F(ProfileWidgetTest, LocalizeReplacesEveryPlaceholder)
{
    for (auto* text : page->findChildren<QLabel*>()) {
        if (text->objectName() == QLatin1String("msmErrorPassword"))
            continue; // its text comes with the message it shows
        EXPECT_FALSE(text->text().isEmpty()) << text->objectName().toStdString();
        // A label still holding a key in capitals, such as QT_SYNC_IHM_LOST_AND_FOUND, equals its
        // own upper case form and is caught here. A text without any small letter would fail as
        // well.
        EXPECT_NE(text->text(), text->text().toUpper()) << text->objectName().toStdString();
    }
    EXPECT_EQ(
        page->findChild<QPushButton*>(QStringLiteral("objetbutton"))->text(), translated("QT_SYNC_IHM_LOST_AND_FOUND"));
    QSignalSpy opened(page.get(), &ProfileWidget::signal_openLostAndFound);
    page->show();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("objetbutton")), Qt::LeftButton);
    EXPECT_EQ(opened.count(), 1);
}

// A refused creation opens a message box. Code "12" asks whether to replace the profile and offers
// a cancel button; the other codes in the table, even "x", which is no number, only report missing
// space.
TEST_F(ProfileWidgetTest, CreationRefusedAsksOrTells)
{
    page->show();
    struct Case {
        const char* code;
        const char* button;
        QString message;
        int replaced;
    };
    const Case cases[] = {
        { "12", "okButton", translated("QT_SYNC_PROFILE_DUPLICATE_WARNING"), 1 },
        { "12", "rejectButton", translated("QT_SYNC_PROFILE_DUPLICATE_WARNING"), 0 },
        { "3", "okButton", translated("QT_SYNC_NOTENOUGHSPACE"), 0 },
        { "x", "okButton", translated("QT_SYNC_NOTENOUGHSPACE"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.button);
        QSignalSpy replace(page.get(), &ProfileWidget::signal_replaceProfile);
        QString shown;
        bool cancelShown = false;
        // Set up before the slot is called, because the box has to be answered while it is open.
        // The locals caught by reference are read after the slot has returned.
        whenModal([&] {
            for (auto* box : page->findChildren<vl::view::MessageDialog*>()) {
                if (!box->isVisible())
                    continue;
                // Text and cancel button are read before the click, since the click ends the box.
                shown = box->findChild<QLabel*>(QStringLiteral("info"))->text();
                cancelShown = frameButton(box, "rejectButton")->isVisible();
                frameButton(box, c.button)->click();
            }
        });
        page->slot_profileCreationError(vl::core::RequestResult::fromValue(
            QString::fromLatin1(c.code), QStringLiteral("MEDIUM"), QStringLiteral("refused")));
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(cancelShown, QByteArray(c.code) == "12");
        EXPECT_EQ(replace.count(), c.replaced);
        // An answered box must not stay behind as a child of the page, where the search of the
        // next row would meet it.
        EXPECT_TRUE(page->findChildren<vl::view::MessageDialog*>().isEmpty());
    }
}

} // namespace
