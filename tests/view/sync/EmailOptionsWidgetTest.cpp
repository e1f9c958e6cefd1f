/*
 * Drives the mail options dialog against the scripted sync engine and checks three things
 * together: what the controls show, what the options model holds, and which calls reach the
 * engine. A test usually loads the model in one batch, empties the engine's journal, acts on the
 * controls as a person would, and then compares. The dialog and the model are shared by the steps
 * of a test, so a filter box or unit left by one case is still there in the next. A second fixture
 * adds the Exchange account dialog, which opens when the model asks for it and must be answered
 * from inside its modal loop.
 */
#include "SyncViewFixture.h"

#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "view/sync/EmailOptionsWidget.h"
#include "view/sync/ExchangeSettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using vl::model::SMOM_changed_t;
using vl::model::SyncMailOptionsModel;
using vl::view::EmailOptionsWidget;

constexpr int kMail = 0x2;
constexpr int kContact = 0x4;
constexpr int kNote = 0x20;
constexpr int kCalendar = 0x40;
constexpr int kTask = 0x80;
constexpr int kPost = 0x4000;
// Each kind is a single bit, so sets are joined with | and one kind is taken out with & ~. All six
// make 0x40E6; without mail that is 0x40E4.
constexpr int kAllKinds = kMail | kContact | kNote | kCalendar | kTask | kPost;

// Holds one dialog per test, built on the mail options model inherited from the base fixture.
// Tests reach the controls by object name, so renaming one in the form breaks them.
class EmailOptionsWidgetTest : public vl::test::SyncViewTest
{
protected:
    void SetUp() override
    {
        SyncViewTest::SetUp();
        dialog
            = std::make_unique<EmailOptionsWidget>(mail, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
        dialog->connectMailer();
        dialog->slot_localize();
    }
    void TearDown() override
    {
        // The dialog works on the model, so it goes before the base fixture is taken down.
        dialog.reset();
        SyncViewTest::TearDown();
    }

    // What the engine would load: one batch, one update notice.
    void load(const QString& source, int supported, int toSync)
    {
        mail->beginUpdate();
        mail->clearAvailableSource();
        for (const char* id : { "", "outlook", "exchange" })
            mail->addAvailableSource(QString::fromLatin1(id));
        mail->setOwaConfigOk(source == QLatin1String("exchange"));
        mail->setSelectedSource(source);
        mail->setSupportedItems(supported);
        // toSync & kind is the kind's own bit or 0, which serves as on or off.
        for (const int kind : { kMail, kContact, kNote, kCalendar, kTask, kPost })
            mail->syncItemType(kind, toSync & kind);
        mail->endUpdate();
        vlSyncControl_ClearJournal();
    }

    // Gives null when no child has both this name and this type; the callers use the result
    // unchecked, so a wrong name crashes the test.
    template <class Widget> Widget* control(const char* name) const
    {
        return dialog->findChild<Widget*>(QString::fromLatin1(name));
    }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(name); }
    QComboBox* units() const { return control<QComboBox>("sizeComboBox"); }
    QComboBox* sources() const { return control<QComboBox>("selectMail"); }

    // As a person does it: type into the field and leave it.
    void enter(const char* name, const QString& text)
    {
        QLineEdit* line = edit(name);
        line->clear();
        QTest::keyClicks(line, text);
        emit line->editingFinished();
    }

    std::unique_ptr<EmailOptionsWidget> dialog;
};

// Runs six kinds with supported and to-sync on and off, 24 loads on the same dialog, so each state
// must also be undone by the next load.
TEST_F(EmailOptionsWidgetTest, ItemKindsFollowWhatTheSourceSupportsAndWhatIsSynchronised)
{
    struct Kind {
        int bit;
        const char* box;
        QList<const char*> rows;
    };
    // The rows are the filter lines that belong to a kind and have to appear and vanish with its
    // box. Kinds without a filter have none.
    const Kind kinds[] = {
        { kCalendar, "calendar", { "daysCalendarLayout" } },
        { kContact, "contact", {} },
        { kMail, "email", { "daysEmailLayout", "sizesEmailLayout" } },
        { kNote, "note", {} },
        { kTask, "task", {} },
        { kPost, "post", {} },
    };
    for (const auto& kind : kinds) {
        for (const bool supported : { true, false }) {
            for (const bool toSync : { true, false }) {
                SCOPED_TRACE(testing::Message() << kind.box << " supported " << supported << " to sync " << toSync);
                load(QStringLiteral("outlook"), supported ? kAllKinds : kAllKinds & ~kind.bit,
                    toSync ? kAllKinds : kAllKinds & ~kind.bit);
                // The dialog is not shown in this test, so isVisible() would be false for every
                // control; isHidden() tells whether the control itself was hidden.
                EXPECT_EQ(box(kind.box)->isHidden(), !supported);
                for (const char* row : kind.rows)
                    EXPECT_EQ(control<QWidget>(row)->isHidden(), !supported) << row;
                // A kind the source does not support shows unchecked even when the model was asked
                // to synchronise it.
                EXPECT_EQ(box(kind.box)->isChecked(), supported && toSync);
                // Posts go with mail only.
                EXPECT_EQ(box("post")->isEnabled(), mail->isMailToSync());
            }
        }
    }
}

TEST_F(EmailOptionsWidgetTest, TheEmptySourceHidesTasksAndNotes)
{
    load(QString(), kAllKinds, kAllKinds);
    // load() adds the empty id first, so it stands at index 0.
    EXPECT_EQ(sources()->currentIndex(), 0);
    EXPECT_TRUE(box("task")->isHidden());
    EXPECT_TRUE(box("note")->isHidden());
    EXPECT_FALSE(box("contact")->isHidden());
    EXPECT_EQ(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"DATASOURCE")), QStringLiteral(" "));

    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    EXPECT_FALSE(box("task")->isHidden());
    EXPECT_FALSE(box("note")->isHidden());
    EXPECT_EQ(sources()->currentData().toString(), QStringLiteral("outlook"));
    // For the empty source the tag is a single space. Trimming makes sure that a lone space does
    // not pass as a source name here.
    EXPECT_FALSE(QString::fromWCharArray(vlBackupControl_GetMetaTag(L"DATASOURCE")).trimmed().isEmpty());
}

TEST_F(EmailOptionsWidgetTest, UncheckingMailTakesPostsWithIt)
{
    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    box("email")->click();
    EXPECT_FALSE(mail->isMailToSync());
    EXPECT_FALSE(mail->isPostToSync());
    EXPECT_FALSE(box("post")->isChecked());
    EXPECT_FALSE(box("post")->isEnabled());
    // Switching posts off has to reach the engine as a call of its own; unchecking the box on
    // screen would not be enough.
    EXPECT_TRUE(engineChanges().contains(QStringLiteral("vlSync_Mailer_SetPostOpt(0,-1)")));
}

TEST_F(EmailOptionsWidgetTest, SwitchingAFilterOnProposesAValueAndSendsFlagAndValue)
{
    struct Case {
        const char* box;
        const char* field;
        QString proposal;
        QString engineOn;
        QString engineOff;
    };
    // Sizes are sent in bytes: the proposed 300 in KB gives 300 * 1024 = 307200. Ages go out in
    // the number shown. Switching off sends 0 through the same call.
    const Case cases[] = {
        { "dayCheckBox", "days", QStringLiteral("30"), QStringLiteral("vlSync_Mailer_SetMailFilterByAgeOpt(30,-1)"),
            QStringLiteral("vlSync_Mailer_SetMailFilterByAgeOpt(0,-1)") },
        { "sizeCheckBox", "sizes", QStringLiteral("300"),
            QStringLiteral("vlSync_Mailer_SetMailFilterBySizeOpt(307200,-1)"),
            QStringLiteral("vlSync_Mailer_SetMailFilterBySizeOpt(0,-1)") },
        { "dayCalendarCheckBox", "daysCalendar", QStringLiteral("30"),
            QStringLiteral("vlSync_Mailer_SetCalendarFilterByAgeOpt(30,-1)"),
            QStringLiteral("vlSync_Mailer_SetCalendarFilterByAgeOpt(0,-1)") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
        // Emptied first, so the number found after the click must be the dialog's proposal and not
        // one left from earlier.
        edit(c.field)->clear();

        box(c.box)->click();
        EXPECT_EQ(edit(c.field)->text(), c.proposal);
        EXPECT_TRUE(edit(c.field)->isEnabled());
        // The flag was in the model before the value was announced, so the engine has the value.
        EXPECT_TRUE(engineChanges().contains(c.engineOn)) << engineChanges().join('\n').toStdString();

        // From here only the calls of switching off are seen.
        vlSyncControl_ClearJournal();
        box(c.box)->click();
        EXPECT_FALSE(edit(c.field)->isEnabled());
        // Switched off by its own box, the filter can be switched on again. Entering 0 differs:
        // there the box is disabled as well.
        EXPECT_TRUE(box(c.box)->isEnabled());
        EXPECT_TRUE(engineChanges().contains(c.engineOff)) << engineChanges().join('\n').toStdString();
    }
}

TEST_F(EmailOptionsWidgetTest, ZeroInAFilterSwitchesItsKindOff)
{
    struct Case {
        const char* box;
        const char* field;
        // For the two mail filters this is true while mail or posts are still on, so the check
        // passes only when both are off.
        std::function<bool(const SyncMailOptionsModel&)> kindOn;
    };
    const Case cases[] = {
        { "dayCheckBox", "days", [](const SyncMailOptionsModel& m) { return m.isMailToSync() || m.isPostToSync(); } },
        { "sizeCheckBox", "sizes", [](const SyncMailOptionsModel& m) { return m.isMailToSync() || m.isPostToSync(); } },
        { "dayCalendarCheckBox", "daysCalendar", [](const SyncMailOptionsModel& m) { return m.isCalendarToSync(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
        box(c.box)->click();
        // With the filter on, 0 does not mean "no limit": it switches off the whole kind, and the
        // filter's box with it. The load at the top of the loop brings the kinds back for the next
        // case.
        enter(c.field, QStringLiteral("0"));
        EXPECT_FALSE(c.kindOn(*mail));
        EXPECT_FALSE(box(c.box)->isChecked());
        EXPECT_FALSE(box(c.box)->isEnabled());
    }
}

TEST_F(EmailOptionsWidgetTest, AUnitChangeRescalesTheSize)
{
    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    box("sizeCheckBox")->click();
    EXPECT_EQ(mail->getMailSizeFilter(), 300 * 1024);
    // The number stays and the unit changes the amount: 300 KB is 307200 bytes, 300 MB is
    // 314572800. That is still below 2147483647, so the engine gets it.
    units()->setCurrentIndex(1);
    EXPECT_EQ(mail->getMailSizeFilter(), 300 * 1024 * 1024);
    EXPECT_EQ(edit("sizes")->text(), QStringLiteral("300"));
    EXPECT_TRUE(engineChanges().contains(QStringLiteral("vlSync_Mailer_SetMailFilterBySizeOpt(314572800,-1)")));
}

// The engine keeps the size in 32 signed bits: 2 GiB and more is refused,
// and the row shows what the engine still holds.
TEST_F(EmailOptionsWidgetTest, SizesFromTwoGibibytesOnAreRefused)
{
    struct Case {
        const char* name;
        QString number;
        int unit;
        qint64 stored; // -1: refused
    };
    // The largest signed 32-bit value is 2147483647. 2047 MB is 2146435072 and 2097151 KB is
    // 2147482624, both just below it; 2 GB, 2048 MB and 2097152 KB all make 2147483648, one too
    // many. The last case is far beyond 32 bits, so the product has to be formed in a wider type
    // before it is compared.
    const Case cases[] = {
        { "1 GB", QStringLiteral("1"), 2, 1073741824 },
        { "2047 MB", QStringLiteral("2047"), 1, 2146435072 },
        { "2097151 KB", QStringLiteral("2097151"), 0, 2147482624 },
        { "2 GB", QStringLiteral("2"), 2, -1 },
        { "2048 MB", QStringLiteral("2048"), 1, -1 },
        { "2097152 KB", QStringLiteral("2097152"), 0, -1 },
        { "largest number in GB", QStringLiteral("2147483647"), 2, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
        // The filter boxes keep their state from one loading to the next.
        if (!box("sizeCheckBox")->isChecked())
            box("sizeCheckBox")->click();
        {
            // Blocked, so that setting the unit does not rescale the size by itself; the number
            // entered next is what sets it. Each case thus starts from 300 MB, whatever the one
            // before left behind.
            const QSignalBlocker blocker(units());
            units()->setCurrentIndex(1);
        }
        enter("sizes", QStringLiteral("300"));
        ASSERT_EQ(mail->getMailSizeFilter(), 300 << 20);
        vlSyncControl_ClearJournal();

        {
            // Again blocked: the engine must see the new number and the new unit as one change,
            // not the old 300 in the new unit first.
            const QSignalBlocker blocker(units());
            units()->setCurrentIndex(c.unit);
        }
        enter("sizes", c.number);
        if (c.stored >= 0) {
            EXPECT_EQ(mail->getMailSizeFilter(), c.stored);
            EXPECT_EQ(edit("sizes")->text(), c.number);
            continue;
        }
        EXPECT_EQ(mail->getMailSizeFilter(), 300 << 20);
        // A refused size is not sent at all, neither cut down nor as 0.
        EXPECT_TRUE(engineChanges().filter(QStringLiteral("BySize")).isEmpty());
        // Number and unit shown make exactly what the engine holds.
        ASSERT_GE(units()->currentIndex(), 0);
        // Index 0, 1 and 2 shift by 10, 20 and 30 bits. 300 at MB and 307200 at KB both make
        // 314572800, so either way of showing the held size is accepted.
        EXPECT_EQ(edit("sizes")->text().toLongLong() << (10 * (units()->currentIndex() + 1)), 300 << 20);
        // A refusal is not the same as entering 0: filter and mail both stay on.
        EXPECT_TRUE(box("sizeCheckBox")->isChecked());
        EXPECT_TRUE(mail->isMailToSync());
    }
}

TEST_F(EmailOptionsWidgetTest, AUnitChangeBeyondWhatTheEngineTakesShowsTheSizeItHolds)
{
    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    units()->setCurrentIndex(1);
    box("sizeCheckBox")->click();
    // 1024 MB is 1 << 30 bytes, which the engine still takes.
    enter("sizes", QStringLiteral("1024"));
    vlSyncControl_ClearJournal();

    // 1024 GB would not fit in 32 bits. The held 1 << 30 bytes stay and are whole in the new unit,
    // so the number becomes 1 and the unit may remain GB.
    units()->setCurrentIndex(2);

    EXPECT_EQ(mail->getMailSizeFilter(), 1 << 30);
    EXPECT_TRUE(engineChanges().isEmpty());
    EXPECT_EQ(edit("sizes")->text(), QStringLiteral("1"));
    EXPECT_EQ(units()->currentIndex(), 2);
}

TEST_F(EmailOptionsWidgetTest, ShownNumbersAreWhatTheModelHolds)
{
    struct Case {
        const char* name;
        int bytes;
        int unitBefore;
        QString shown;
        int unitAfter;
    };
    // A stored 0 shows the proposal of 300, in KB if 300 of the current unit would not fit.
    // Otherwise the current unit is kept when the size is whole in it: 300 << 20 is 307200 KB. 300
    // << 10 is less than 1 MB, so it falls back to 300 KB; 1536 << 10 is one and a half MB, whole
    // neither in GB nor in MB, so it shows as 1536 KB.
    const Case cases[] = {
        { "nothing stored", 0, 0, QStringLiteral("300"), 0 },
        { "nothing stored, GB proposal would not fit", 0, 2, QStringLiteral("300"), 0 },
        { "whole in the current unit", 300 << 20, 0, QStringLiteral("307200"), 0 },
        { "smaller than the current unit", 300 << 10, 1, QStringLiteral("300"), 0 },
        { "not whole in the current unit", 1536 << 10, 2, QStringLiteral("1536"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mail->beginUpdate();
        mail->setMailSizeFilter(c.bytes);
        mail->setMailDateFilter(0);
        mail->setCalendarDateFilter(14);
        mail->endUpdate();
        {
            // Blocked, because an unblocked unit change could rescale the size the case has just
            // stored.
            const QSignalBlocker blocker(units());
            units()->setCurrentIndex(c.unitBefore);
        }
        vlSyncControl_ClearJournal();
        dialog->setDefaultData();
        EXPECT_EQ(edit("sizes")->text(), c.shown);
        EXPECT_EQ(units()->currentIndex(), c.unitAfter);
        // A stored age of 0 is shown as it is, unlike a stored size of 0.
        EXPECT_EQ(edit("days")->text(), QStringLiteral("0"));
        EXPECT_EQ(edit("daysCalendar")->text(), QStringLiteral("14"));
        // Showing is one-way: even where a proposal or another unit is displayed, the model keeps
        // its bytes and the engine hears nothing.
        EXPECT_EQ(mail->getMailSizeFilter(), c.bytes);
        EXPECT_TRUE(engineChanges().isEmpty());
    }
}

TEST_F(EmailOptionsWidgetTest, OnlyOkCommitsEveryOtherWayOutDiscards)
{
    struct Case {
        const char* name;
        std::function<void(EmailOptionsWidget&)> leave;
        SMOM_changed_t kind;
        QString engine;
    };
    const QString save = QStringLiteral("vlSync_Option_Save(-1)");
    const QString cancel = QStringLiteral("vlSync_Option_CancelModifications(-1)");
    // The last two leave through close() and reject() without a button, so discarding cannot
    // depend on the Cancel button's own handler.
    const Case cases[] = {
        { "ok", [](EmailOptionsWidget& d) { frameButton(&d, "okButton")->click(); }, vl::model::SMOM_SAVE, save },
        { "cancel", [](EmailOptionsWidget& d) { frameButton(&d, "rejectButton")->click(); }, vl::model::SMOM_CANCEL,
            cancel },
        { "close button", [](EmailOptionsWidget& d) { frameButton(&d, "closeButton")->click(); },
            vl::model::SMOM_CANCEL, cancel },
        { "window system", [](EmailOptionsWidget& d) { d.close(); }, vl::model::SMOM_CANCEL, cancel },
        { "reject", [](EmailOptionsWidget& d) { d.reject(); }, vl::model::SMOM_CANCEL, cancel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
        // The case before closed the same dialog, so it is shown again each time.
        dialog->show();
        dialog->setDefaultData();
        // Made after loading and filling in, so it records only what leaving the dialog announces.
        QSignalSpy changed(mail.data(), &SyncMailOptionsModel::signal_modelChanged);
        vlSyncControl_ClearJournal();

        c.leave(*dialog);

        EXPECT_FALSE(dialog->isVisible());
        // Exactly one announcement and one engine call: a way out that passes through both close()
        // and reject() must not cancel twice.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<SMOM_changed_t>(), c.kind);
        EXPECT_EQ(engineChanges(), QStringList{ c.engine });
    }
}

TEST_F(EmailOptionsWidgetTest, EscapeLeavesTheDialogOpen)
{
    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    dialog->show();
    vlSyncControl_ClearJournal();
    // QDialog would reject on Escape, which here would discard the settings, so the dialog has to
    // swallow the key.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(engineChanges().isEmpty());
}

// The sync setup window's part: the Exchange dialog answers the model's request.
class ExchangeChoiceTest : public EmailOptionsWidgetTest
{
protected:
    void SetUp() override
    {
        EmailOptionsWidgetTest::SetUp();
        exchange = std::make_unique<vl::view::ExchangeSettingsWidget>(mail, nullptr);
        // exec() runs inside the model's signal, so the code that asked for the account goes on
        // only after the Exchange dialog is closed. With that dialog as context, the connection
        // ends when it is destroyed.
        QObject::connect(
            mail.data(), &SyncMailOptionsModel::signal_exchangeAdvanced, exchange.get(), [this] { exchange->exec(); });
    }
    void TearDown() override
    {
        // Taken down before the base fixture, since it works on the same model as the options
        // dialog.
        exchange.reset();
        EmailOptionsWidgetTest::TearDown();
    }

    std::unique_ptr<vl::view::ExchangeSettingsWidget> exchange;
};

TEST_F(ExchangeChoiceTest, ExchangeIsStoredOnlyWhenTheEngineAcceptsTheAccount)
{
    struct Case {
        const char* name;
        bool pressOk;
        bool verdict;
        QString sourceAfter;
    };
    // Only OK together with an accepting engine stores Exchange. The first case has an accepting
    // verdict ready and still must keep "outlook", since Cancel does not ask for it.
    const Case cases[] = {
        { "cancelled", false, true, QStringLiteral("outlook") },
        { "refused, then cancelled", true, false, QStringLiteral("outlook") },
        { "accepted", true, true, QStringLiteral("exchange") },
    };
    const QString password = QStringLiteral("Sup3r-Secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
        mail->setOwaConfigOk(false);
        dialog->show();
        // A cancelled case leaves its verdict unasked.
        vlSyncControl_Reset();
        engineAnswersOwa(c.verdict);
        int messages = 0;
        // Armed before the source is changed, because that change opens the Exchange dialog and
        // does not return until it is closed.
        whenModal([&] {
            exchange->findChild<QLineEdit*>(QStringLiteral("editMail"))->setText(QStringLiteral("me@company.example"));
            exchange->findChild<QLineEdit*>(QStringLiteral("editUrl"))
                ->setText(QStringLiteral("https://mail.company.example/owa/"));
            QTest::keyClicks(exchange->findChild<QLineEdit*>(QStringLiteral("editPasswd")), password);
            if (c.pressOk) {
                // A refused account raises a message on top of the dialog, which would block the
                // OK click unless its answer is already waiting.
                answerMessages(exchange.get(), messages);
                frameButton(exchange.get(), "okButton")->click();
            }
            // After a refusal the dialog stays open for another try, so Cancel has to end it. An
            // accepted account has closed it already.
            if (exchange->isVisible())
                frameButton(exchange.get(), "rejectButton")->click();
        });

        sources()->setCurrentIndex(sources()->findData(QStringLiteral("exchange")));
        // Lets whatever the change has posted run before the results are read.
        QCoreApplication::processEvents();

        EXPECT_EQ(mail->getSelectedSource(), c.sourceAfter);
        // The list must go back as well, or it would name a source the model did not take.
        EXPECT_EQ(sources()->currentData().toString(), c.sourceAfter);
        EXPECT_EQ(control<QPushButton>("settingEmailButton")->isEnabled(), c.sourceAfter == "exchange");
        EXPECT_EQ(messages, c.pressOk && !c.verdict ? 1 : 0);
        // The typed password must appear in neither journal as readable text, whether the account
        // was accepted, refused or not sent.
        EXPECT_FALSE(syncJournalText().contains(password));
        EXPECT_FALSE(backupJournalText().contains(password));
    }
}

// Cancel discards the pending settings in the engine, Exchange's among them:
// choosing Exchange again asks for the account and sends it again.
TEST_F(ExchangeChoiceTest, DiscardedExchangeSettingsAreAskedForAgain)
{
    load(QStringLiteral("outlook"), kAllKinds, kAllKinds);
    mail->setOwaConfigOk(false);
    int asked = 0;
    // Each call arms the answer for one opening of the Exchange dialog, so it is repeated before
    // the second choice. asked counts how often the dialog really came up.
    const auto answerWithOk = [&] {
        whenModal([&] {
            ++asked;
            exchange->findChild<QLineEdit*>(QStringLiteral("editMail"))->setText(QStringLiteral("me@company.example"));
            exchange->findChild<QLineEdit*>(QStringLiteral("editUrl"))
                ->setText(QStringLiteral("https://mail.company.example/owa/"));
            QTest::keyClicks(exchange->findChild<QLineEdit*>(QStringLiteral("editPasswd")), QStringLiteral("pw12"));
            frameButton(exchange.get(), "okButton")->click();
        });
    };
    dialog->show();
    engineAnswersOwa(true);
    answerWithOk();
    sources()->setCurrentIndex(sources()->findData(QStringLiteral("exchange")));
    QCoreApplication::processEvents();
    ASSERT_EQ(asked, 1);
    ASSERT_EQ(mail->getSelectedSource(), QStringLiteral("exchange"));

    frameButton(dialog.get(), "rejectButton")->click();
    ASSERT_FALSE(dialog->isVisible());

    dialog->show();
    // Setting a combo box to the index it already has emits no change. If Cancel left "exchange"
    // showing, the list is moved away first, so that choosing it below is a real change.
    if (sources()->currentData().toString() == QLatin1String("exchange"))
        sources()->setCurrentIndex(sources()->findData(QStringLiteral("outlook")));
    // Drops the first round's calls, so the single account call counted below belongs to the
    // second choice.
    vlSyncControl_ClearJournal();
    engineAnswersOwa(true);
    answerWithOk();
    sources()->setCurrentIndex(sources()->findData(QStringLiteral("exchange")));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(vl::sync::control::callsOf("vlSync_Mailer_SetWebMailerConf").size(), 1u);
    EXPECT_EQ(mail->getSelectedSource(), QStringLiteral("exchange"));
}

TEST_F(EmailOptionsWidgetTest, SourceChangesAreWrappedInOnePleaseWait)
{
    load(QString(), kAllKinds, kAllKinds);
    QSignalSpy started(dialog.get(), &EmailOptionsWidget::signal_actionStarted);
    QSignalSpy ended(dialog.get(), &EmailOptionsWidget::signal_actionEnded);
    sources()->setCurrentIndex(sources()->findData(QStringLiteral("outlook")));
    // There may be more than one start, but each must have its end; a missing end would leave the
    // please-wait up.
    ASSERT_GE(started.count(), 1);
    EXPECT_FALSE(started.at(0).at(0).toBool());
    EXPECT_EQ(started.count(), ended.count());
    EXPECT_EQ(mail->getSelectedSource(), QStringLiteral("outlook"));
    EXPECT_TRUE(engineChanges().contains(QStringLiteral("vlSync_Mailer_SetSelectedSource(outlook,-1)")));
}

TEST_F(EmailOptionsWidgetTest, FormStartsAsDrawnAndLocalisesEveryText)
{
    // Not connected to the mailer, unlike the fixture's dialog, so its controls show the form's
    // own starting state and not the model's.
    EmailOptionsWidget fresh(mail, vl::model::ModelLazyFactory::getSizeEstimatorModel(), nullptr);
    for (const char* name : { "email", "contact", "calendar", "task", "note", "post" })
        EXPECT_TRUE(fresh.findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked()) << name;
    for (const char* name : { "dayCheckBox", "sizeCheckBox", "dayCalendarCheckBox" })
        EXPECT_FALSE(fresh.findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked()) << name;
    // The filters start switched off, so their fields, labels and unit list start disabled too.
    for (const char* name : { "days", "sizes", "daysCalendar", "dayLabel", "dayCalendarLabel", "sizeComboBox" })
        EXPECT_FALSE(fresh.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_NE(fresh.findChild<QWidget*>(QStringLiteral("emailTreeView")), nullptr);
    // findChild() looks only at descendants, so this finds a widget of that name inside the
    // dialog, not the dialog itself.
    EXPECT_NE(fresh.findChild<QWidget*>(QStringLiteral("EmailOptionsWidget")), nullptr);

    vlBackupControl_SetTranslation(L"QT_SYNC_IHM_TASK_NONE", L"(none)");
    vlBackupControl_SetTranslation(L"QT_ITEM_POST", L"Posts here");
    QSignalSpy languageChanged(&fresh, &EmailOptionsWidget::signal_languageChanged);
    fresh.slot_localize();
    // The second call shows that localising can be repeated: it announces again, but must replace
    // the placeholder item instead of adding another, hence the count of 1 below.
    fresh.slot_localize();
    EXPECT_EQ(languageChanged.count(), 2);
    EXPECT_EQ(fresh.findChild<QCheckBox*>(QStringLiteral("post"))->text(), QStringLiteral("Posts here"));
    // The form's placeholder item has no source id.
    auto* list = fresh.findChild<QComboBox*>(QStringLiteral("selectMail"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), QStringLiteral("(none)"));
}

} // namespace
