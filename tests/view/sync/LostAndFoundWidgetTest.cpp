/*
 * Exercises the lost and found form, which loads the owner's details from the sync engine and
 * saves them back. Loads are fed by queueing an XML answer before the load is asked for, and saves
 * are checked through the arguments recorded in the engine journal. The fixture connects the
 * engine bridge's result signals to the form, so results come back through the same slots as in
 * the application. One table ties each line edit to its XML element and its save argument, while
 * the reward text is handled beside it.
 */
#include "FileOptionsTestSupport.h"

#include "engine/AppActionController.h"
#include "model/LostAndFoundModel.h"
#include "view/shell/PleaseWaitDialog.h"
#include "view/sync/LostAndFoundWidget.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::view::LostAndFoundWidget;

// The nine line edits, with the engine's element of each and the place of
// its text among the save call's arguments.
struct Field {
    // Object name of the QLineEdit, used for the lookup.
    const char* edit;
    // Element name in the load answer. It has to match the engine's spelling exactly, including
    // USER_ADRESS.
    const char* element;
    // Zero-based position among the arguments of vlSync_SetLostAnFoundInfo.
    int argument;
};
const Field kFields[] = {
    { "firstName", "USER_FIRST_NAME", 0 },
    { "lastName", "USER_LAST_NAME", 1 },
    { "street", "USER_ADRESS", 2 },
    { "zipCode", "USER_ZIPCODE", 3 },
    { "city", "USER_CITY", 4 },
    { "country", "USER_COUNTRY", 5 },
    { "state", "USER_STATE", 6 },
    { "email", "USER_EMAIL", 7 },
    { "phoneNumbers", "USER_PHONENUM", 8 },
};
// The reward follows the nine line edits at 0 to 8, so a complete save call carries at least ten
// arguments. The tests assert that before they index into them.
constexpr int kRewardArgument = 9;

class LostAndFoundWidgetTest : public vl::test::SyncOptionsTest
{
protected:
    void SetUp() override
    {
        SyncOptionsTest::SetUp();
        form = std::make_unique<LostAndFoundWidget>(nullptr);
        // As the login window wires it: the bridge's results straight to the form.
        auto engine = vl::core::SyncActionController::getInstance();
        // The form is the receiver of both connections, so they end with it and a result meant for
        // a later test cannot reach a deleted form.
        QObject::connect(engine.data(), &vl::core::SyncActionController::signal_loadLostAndFoundResult, form.get(),
            &LostAndFoundWidget::slot_lostAndFoundLoaded);
        QObject::connect(engine.data(), &vl::core::SyncActionController::signal_saveLostAndFoundResult, form.get(),
            &LostAndFoundWidget::slot_lostAndFoundSaved);
    }
    void TearDown() override
    {
        form.reset();
        SyncOptionsTest::TearDown();
    }

    QLineEdit* edit(const char* name) const { return form->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPlainTextEdit* reward() const { return form->findChild<QPlainTextEdit*>(QStringLiteral("reward")); }
    QPushButton* save() const { return form->findChild<QPushButton*>(QStringLiteral("saveButton")); }
    // The overlay is a window of its own and not a child of the form, so it is searched for among
    // all top-level widgets. The cast gives null for the others, which are skipped.
    static bool overlayShown()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<vl::view::PleaseWaitDialog*>(top) && top->isVisible())
                return true;
        return false;
    }

    static QString hint()
    {
        return vl::core::AppActionController::getInstance()->translate(
            QStringLiteral("QT_SYNC_IHM_LOSTANDOUND_MOREINFO"));
    }

    // The texts the last save call carried.
    static QStringList savedTexts()
    {
        // Takes the latest call in the journal. If nothing was saved the list comes back empty,
        // and the size check in the test stops it before an argument is read.
        const auto calls = vl::sync::control::callsOf("vlSync_SetLostAnFoundInfo");
        if (calls.empty())
            return {};
        QStringList texts;
        for (const auto& argument : calls.back().arguments)
            texts << QString::fromStdWString(argument);
        return texts;
    }

    // The next load answers these elements, in a success element.
    static void engineHolds(const QList<QPair<const char*, QString>>& elements)
    {
        QString xml = QStringLiteral("<as_xml><success>");
        // The text is escaped because a raw "<" or "&" would break the XML: "<city> & co" travels
        // as "&lt;city&gt; &amp; co". Both values go into one arg() call, so a "%1" inside the
        // text is not replaced in turn.
        for (const auto& [element, text] : elements)
            xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(element), text.toHtmlEscaped());
        xml += QStringLiteral("</success></as_xml>");
        vlSyncControl_QueueApiResult("vlSync_GetLostAndFoundInfo", xml.toStdWString().c_str(), 1, 0);
    }

    std::unique_ptr<LostAndFoundWidget> form;
};

TEST_F(LostAndFoundWidgetTest, WhatIsSavedLoadsBackIntoTheSameFields)
{
    form->show();
    // Each field gets a different text, so two swapped fields would show. The angle brackets and
    // the ampersand make the round trip depend on correct escaping.
    for (const Field& field : kFields)
        QTest::keyClicks(edit(field.edit), QStringLiteral("<%1> & co").arg(QLatin1String(field.edit)));
    QTest::keyClicks(reward(), QStringLiteral("A box of chocolates"));
    save()->click();

    const QStringList sent = savedTexts();
    ASSERT_GE(sent.size(), 10);
    for (const Field& field : kFields)
        EXPECT_EQ(sent.at(field.argument), QStringLiteral("<%1> & co").arg(QLatin1String(field.edit)));
    EXPECT_EQ(sent.at(kRewardArgument), QStringLiteral("A box of chocolates"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(overlayShown());

    // A fresh form, loading what the engine was given.
    QList<QPair<const char*, QString>> stored;
    // The answer is built from the arguments really sent, not from the typed texts, so saving and
    // loading are checked against each other.
    for (const Field& field : kFields)
        stored.append({ field.element, sent.at(field.argument) });
    stored.append({ "USER_MORE_INFO", sent.at(kRewardArgument) });
    engineHolds(stored);
    // The fixture wired only its own form, so this one needs its own connection. The load result
    // reaches both forms, but only the fresh one is read.
    LostAndFoundWidget fresh(nullptr);
    QObject::connect(vl::core::SyncActionController::getInstance().data(),
        &vl::core::SyncActionController::signal_loadLostAndFoundResult, &fresh,
        &LostAndFoundWidget::slot_lostAndFoundLoaded);
    fresh.on_loadButton_clicked();
    for (const Field& field : kFields)
        EXPECT_EQ(fresh.findChild<QLineEdit*>(QString::fromLatin1(field.edit))->text(), sent.at(field.argument))
            << field.edit;
    EXPECT_EQ(fresh.findChild<QPlainTextEdit*>(QStringLiteral("reward"))->toPlainText(), "A box of chocolates");
}

TEST_F(LostAndFoundWidgetTest, AnElementTheEngineLeavesOutKeepsItsField)
{
    // The first load fills three fields and the second brings only a new city. Ann and the reward
    // must survive the second, while the street, never given, stays empty.
    engineHolds({ { "USER_FIRST_NAME", "Ann" }, { "USER_CITY", "Lyon" }, { "USER_MORE_INFO", "Call me" } });
    form->on_loadButton_clicked();
    // Only the city comes this time.
    engineHolds({ { "USER_CITY", "Paris" } });
    form->on_loadButton_clicked();
    EXPECT_EQ(edit("firstName")->text(), "Ann");
    EXPECT_EQ(edit("city")->text(), "Paris");
    EXPECT_EQ(edit("street")->text(), "");
    EXPECT_EQ(reward()->toPlainText(), "Call me");

    // A refused load changes nothing in the form.
    edit("firstName")->setText(QStringLiteral("typed"));
    vlSyncControl_QueueApiResult(
        "vlSync_GetLostAndFoundInfo", L"<as_xml><error code=\"3\" criticity=\"MEDIUM\">no</error></as_xml>", 0, 0);
    form->on_loadButton_clicked();
    EXPECT_EQ(edit("firstName")->text(), "typed");
}

// The reward box's hint shows while it is empty; it is never a reward.
TEST_F(LostAndFoundWidgetTest, TheRewardHintIsNotData)
{
    // The hint is the box's placeholder and not its content, so toPlainText() stays empty while
    // the hint is on display.
    EXPECT_EQ(reward()->placeholderText(), hint());
    EXPECT_TRUE(reward()->toPlainText().isEmpty());
    engineHolds({ { "USER_FIRST_NAME", "Ann" }, { "USER_MORE_INFO", "" } });
    form->on_loadButton_clicked();
    EXPECT_TRUE(reward()->toPlainText().isEmpty());

    form->show();
    save()->click();
    ASSERT_GE(savedTexts().size(), 10);
    EXPECT_EQ(savedTexts().at(0), "Ann");
    // The reward argument is still sent, as an empty string. The hint must not slip into it.
    EXPECT_EQ(savedTexts().at(kRewardArgument), "");

    // A reward that reads like the hint is an ordinary reward.
    engineHolds({ { "USER_MORE_INFO", hint() } });
    form->on_loadButton_clicked();
    EXPECT_EQ(reward()->toPlainText(), hint());
}

TEST_F(LostAndFoundWidgetTest, ALanguageChangeKeepsWhatWasTyped)
{
    edit("city")->setText(QStringLiteral("Lyon"));
    reward()->setPlainText(QStringLiteral("Call me"));
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("FR"));
    form->slot_localize();
    // The controller is shared by all tests, so the language goes back before the checks. The form
    // itself was last localised in French.
    vl::core::AppActionController::getInstance()->setLanguage(QStringLiteral("EN"));
    EXPECT_EQ(edit("city")->text(), "Lyon");
    EXPECT_EQ(reward()->toPlainText(), "Call me");
}

// Nothing but the form can lift the overlay when the engine refuses: it
// does, says so, and stays open with what was typed.
TEST_F(LostAndFoundWidgetTest, ARefusedSaveKeepsTheFormAndSaysSo)
{
    form->show();
    edit("firstName")->setText(QStringLiteral("Ann"));
    vlSyncControl_QueueApiResult(
        "vlSync_SetLostAnFoundInfo", L"<as_xml><error code=\"5\" criticity=\"HIGH\">disk full</error></as_xml>", 0, 0);
    int messages = 0;
    // Has to be set up before the click, because the message appears and is answered while click()
    // is still running. It counts each answered message in `messages`.
    answerWhenShown(form.get(), messages);
    save()->click();
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(edit("firstName")->text(), "Ann");

    // The next try goes through and closes the form.
    save()->click();
    // Only one refusal was queued, so the second save succeeds, and the unchanged count shows that
    // success brings up no message.
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LostAndFoundWidgetTest, CancelAndAWindowCloseOnlyHide)
{
    QSignalSpy closed(form.get(), &vl::view::VlWindow::signal_windowClosed);
    // The same form goes through both ways out, so it must also be possible to show it again after
    // Cancel.
    for (const bool byCancel : { true, false }) {
        form->show();
        edit("city")->setText(QStringLiteral("abandoned"));
        vlSyncControl_ClearJournal();
        if (byCancel)
            form->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        else
            form->close();
        EXPECT_FALSE(form->isVisible());
        // Leaving without saving makes no engine call. The typed city stays in the edit but never
        // enters the record, which is filled neither by typing nor by hiding.
        EXPECT_EQ(vlSyncControl_JournalSize(), 0u);
        EXPECT_EQ(form->record()->getCity(), "");
        EXPECT_EQ(edit("city")->text(), "abandoned");
    }
    // Neither way out reports the window as closed; the form is only hidden.
    EXPECT_EQ(closed.count(), 0);
}

} // namespace
