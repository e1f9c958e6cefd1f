#include "view/online/OnlineRemoteWidget.h"
#include "OnlineFixture.h"
#include "view/shell/ProgressAnimWidget.h"

#include "model/EventLoggerModel.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <utility>

namespace vl::test {
namespace {

using vl::view::OnlineRemoteWidget;

// The control's own sentence for a complete run that had nothing to send.
const char kNothingToSend[] = "QT_OB_BACKUP_NOTHING_TO_SEND";
const char kNothingToSendEnglish[] = "Online backup finished: there was nothing to send.";

// The backup control over the stand-in engine: events queued in the engine
// reach it through the bridge's poll, as in the application.
class OnlineRemoteWidgetTest : public OnlineViewTest
{
protected:
    void SetUp() override
    {
        OnlineViewTest::SetUp();
        pollEngine();
        control = std::make_unique<OnlineRemoteWidget>(nullptr);
        control->show();
    }
    void TearDown() override
    {
        control.reset();
        OnlineViewTest::TearDown();
    }

    // Queues the events and waits until the application has handled them.
    void deliver(const QString& events)
    {
        vlBackupControl_QueueEvent(wide(QStringLiteral("<events>") + events + QStringLiteral("</events>")).c_str());
        ASSERT_TRUE(polledTwice());
    }
    static QString begin() { return QStringLiteral("<event type=\"online_backup_begin\"/>"); }
    static QString info(const QString& done, const QString& left)
    {
        return QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>%1</bytesCompleted>"
                              "<bytesToTransfer>%2</bytesToTransfer></event>")
            .arg(done, left);
    }
    static QString end(const QString& status)
    {
        return QStringLiteral("<event type=\"online_backup_end\"><status>%1</status></event>").arg(status);
    }
    // An end that tells how many files the run found to send.
    static QString end(const QString& status, const QString& filesToSend)
    {
        return QStringLiteral("<event type=\"online_backup_end\"><status>%1</status><filesToSend>%2</filesToSend></event>")
            .arg(status, filesToSend);
    }

    QString message() const { return child<QLabel>(*control, "progressMessage")->text(); }
    QString button() const { return child<QPushButton>(*control, "remoteBtn")->text(); }
    QProgressBar* bar() const { return child<QProgressBar>(*control, "onlineProgressBar"); }
    vl::view::ProgressAnimWidget* indicator() const { return control->findChild<vl::view::ProgressAnimWidget*>(); }
    // Whether the busy indicator's arrows move: awaited as long as a busy
    // machine may take when they should, a second when they should not; a
    // still one rests upright.
    bool turning(bool expected) const
    {
        const int before = indicator()->getAngle();
        const bool moved = QTest::qWaitFor([&] { return indicator()->getAngle() != before; }, expected ? 120000 : 1000);
        if (!moved)
            EXPECT_EQ(before, 0);
        return moved;
    }

    std::unique_ptr<OnlineRemoteWidget> control;
};

TEST_F(OnlineRemoteWidgetTest, StartsIdle)
{
    EXPECT_FALSE(control->isRunning());
    EXPECT_EQ(button(), text("QT_BACKUP_BCKP_START_ONLINE_BTN"));
    EXPECT_TRUE(message().isEmpty());
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(bar()->maximum(), 100);
    EXPECT_FALSE(turning(false));
    // The shell's busy indicator fills the form's 70-pixel square.
    ASSERT_NE(indicator(), nullptr);
    EXPECT_EQ(indicator()->parentWidget(), child<QWidget>(*control, "animatedSync"));
    EXPECT_EQ(indicator()->size(), QSize(70, 70));
    EXPECT_EQ(child<QPushButton>(*control, "remoteBtn")->toolTip(),
        QStringLiteral("<html>") + text("QT_BACKUP_BCKP_LH_MAIN_INTERFACE_ONLINE_REMOTE") + QStringLiteral("</html>"));
}

TEST_F(OnlineRemoteWidgetTest, EventSequences)
{
    struct Case {
        const char* name;
        QStringList events;
        bool running;
        const char* messageKey;
        int maximum;
        int value;
    };
    const Case cases[] = {
        { "begin", { begin() }, true, "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 100, 0 },
        { "begin and a report", { begin(), info("300", "700") }, true,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 1000, 300 },
        { "completed", { begin(), info("300", "700"), info("1000", "0"), end("0") }, false,
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END", 1000, 1000 },
        { "interrupted at a full bar", { begin(), info("1000", "0"), end("1") }, false,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED", 1000, 1000 },
        // Status 0 is a complete run, whatever the last report said.
        { "complete before the last report", { begin(), info("300", "700"), end("0") }, false,
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END", 1000, 1000 },
        // "Nothing to send" only when the engine says so: an engine need not
        // report progress, and a run without reports may have sent files.
        { "complete without a report", { begin(), end("0") }, false,
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END", 100, 100 },
        { "files to send without a report", { begin(), end("0", "2") }, false,
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END", 100, 100 },
        { "nothing to send", { begin(), info("0", "0"), end("0", "0") }, false, kNothingToSend, 100, 100 },
        { "nothing to send without a report", { begin(), end("0", "0") }, false, kNothingToSend, 100, 100 },
        { "second run with nothing to send", { begin(), info("5", "0"), end("0", "2"), begin(), end("0", "0") },
            false, kNothingToSend, 5, 5 },
        { "interrupted with nothing to send", { begin(), end("1", "0") }, false,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED", 100, 0 },
        { "interrupted short of the maximum", { begin(), info("300", "700"), end("1") }, false,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED", 1000, 300 },
        { "interrupted with nothing counted", { begin(), info("0", "0"), end("1") }, false,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED", 100, 0 },
        { "end without a status", { begin(), info("5", "0"), QStringLiteral("<event type=\"online_backup_end\"/>") },
            false, "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED", 5, 5 },
        { "a report while idle", { info("10", "30") }, true, "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 40,
            10 },
        { "a report without its counts", { begin(), QStringLiteral("<event type=\"online_backup_info\"/>") }, true,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 0, 0 },
        // The look follows the events: a repeated begin keeps the running look.
        { "begin twice", { begin(), begin() }, true, "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 100, 0 },
        { "end twice", { begin(), info("1", "0"), end("0"), end("0") }, false,
            "QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END", 1, 1 },
        { "second run", { begin(), info("1", "0"), end("0"), begin() }, true,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 1, 0 },
        // Counts beyond 32 bits keep their proportion on the bar.
        { "beyond 32 bits", { begin(), info("3000000000", "3000000000") }, true,
            "QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_IN_PROGRESS", 1500000000, 750000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control = std::make_unique<OnlineRemoteWidget>(nullptr);
        control->show();
        for (const QString& event : c.events)
            deliver(event);
        EXPECT_EQ(control->isRunning(), c.running);
        EXPECT_EQ(turning(c.running), c.running);
        EXPECT_EQ(
            button(), text(c.running ? "QT_BACKUP_BCKP_BACKUP_PANEL_STOPSYNC_BTN" : "QT_BACKUP_BCKP_START_ONLINE_BTN"));
        EXPECT_EQ(message(), text(c.messageKey));
        EXPECT_EQ(bar()->maximum(), c.maximum);
        EXPECT_EQ(bar()->value(), c.value);
    }
}

// The sentence is the program's own: an engine that does not know its key
// still has it said, in English.
TEST_F(OnlineRemoteWidgetTest, NothingToSendIsSaidByAnEngineWithoutItsText)
{
    EXPECT_FALSE(text(kNothingToSend).isEmpty());
    setText(kNothingToSend, QString());
    deliver(begin());
    deliver(end("0", "0"));
    EXPECT_EQ(message(), QString::fromLatin1(kNothingToSendEnglish));
}

TEST_F(OnlineRemoteWidgetTest, MalformedEventsAreIgnored)
{
    deliver(begin() + info("300", "700"));
    const QString before = message();
    control->metaObject()->invokeMethod(control.get(), "slot_processOnlineBackup", Q_ARG(QString, QString()));
    for (const QString& text : { QStringLiteral("<event type=\"online_backup_end\"><status>0</status>"),
             QStringLiteral("not xml at all"), QStringLiteral("<other type=\"online_backup_end\"/>"),
             QStringLiteral("<event type=\"ONLINE_BACKUP_END\"/>"), QStringLiteral("<event/>"),
             QStringLiteral("<event type=\"online_backup_info\"><bytesCompleted>-5</bytesCompleted>"
                            "<bytesToTransfer>x</bytesToTransfer>") })
        QMetaObject::invokeMethod(control.get(), "slot_processOnlineBackup", Q_ARG(QString, text));
    EXPECT_TRUE(control->isRunning());
    EXPECT_EQ(message(), before);
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(bar()->value(), 300);
    // Negative or non-numeric counts count as 0.
    deliver(info("-5", "x"));
    EXPECT_EQ(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(OnlineRemoteWidgetTest, TheButtonAsksAndTheLookWaitsForTheEngine)
{
    // Not logged in: the start request is refused and nothing changes. The
    // application's online-account controller answers the request, on an
    // engine that has the service.
    const auto accounts = vl::controller::OnlineBackupController::getInstance();
    vlBackupControl_SetOnlineSupported(1);
    QSignalSpy asked(vl::core::BackupActionController::getInstance().data(),
        &vl::core::BackupActionController::signal_processBackupOnlineCondition);
    QTest::mouseClick(child<QPushButton>(*control, "remoteBtn"), Qt::LeftButton);
    // The request went out and, being answered as it is made, was answered.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(calls("vlBackup_StartSync"), 0u);
    EXPECT_FALSE(control->isRunning());

    // Running: the button asks to stop, the look stays until the end arrives.
    deliver(begin());
    vlBackupControl_ClearJournal();
    QTest::mouseClick(child<QPushButton>(*control, "remoteBtn"), Qt::LeftButton);
    EXPECT_TRUE(control->isRunning());
    EXPECT_EQ(button(), text("QT_BACKUP_BCKP_BACKUP_PANEL_STOPSYNC_BTN"));
    deliver(end("1"));
    EXPECT_FALSE(control->isRunning());
}

// A whole online backup of the simulated account, started from the button.
TEST_F(OnlineRemoteWidgetTest, OnlineBackupOfTheStandInFromStartToEnd)
{
    // The person's documents, in the home the engine backs up.
    QTemporaryDir documents(QDir::homePath() + QStringLiteral("/Documents-XXXXXX"));
    ASSERT_TRUE(documents.isValid());
    QFile file(documents.filePath(QStringLiteral("letter.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    // The application's online-account controller follows the engine's answers.
    const auto accounts = vl::controller::OnlineBackupController::getInstance();
    vlBackupControl_SetOnlineSupported(1);
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    // The test's profile stands for the logged-in one: the engine's notice of
    // its own open profile is taken off the queue before the poll sees it.
    vlBackup_GetEvents(0);
    ASSERT_TRUE(makeAccount(L"anna@example.com", L"secret1"));
    ASSERT_TRUE(waitUntil([] { return vlBackupControl_PendingEvents() == 0; }));
    profile->setOnlineLogin(QStringLiteral("anna@example.com"));
    vl::core::BackupActionController::getInstance()->onlineLogin(
        QStringLiteral("anna@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(waitUntil([this] { return profile->isOnlineLogged(); }));
    const QString rules = "<profile><profileinfo><login name=\"Home\"/></profileinfo><options><syncRules>"
                          "<syncRule type=\"FILE\" location=\"ONLINE\"><targets><target>"
        + documents.path() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(rules).c_str());

    QTest::mouseClick(child<QPushButton>(*control, "remoteBtn"), Qt::LeftButton);
    EXPECT_EQ(calls("vlBackup_StartSync"), 1u);
    // Begin, report and end may come in one poll.
    ASSERT_TRUE(waitUntil([this] { return !message().isEmpty() && !control->isRunning(); }, 120000));
    EXPECT_EQ(button(), text("QT_BACKUP_BCKP_START_ONLINE_BTN"));
    EXPECT_EQ(message(), text("QT_BACKUP_BCKP_EVENTLOGGER_MESSAGE_ONLINE_BACKUP_END"));
    EXPECT_EQ(bar()->maximum(), 4096);
    EXPECT_EQ(bar()->value(), 4096);
    // The account's space reached the profile on the way.
    EXPECT_EQ(profile->getUsedOnlineSpace(), QStringLiteral("4096"));

    // Started again with nothing new: the engine says nothing was to be sent.
    QTest::mouseClick(child<QPushButton>(*control, "remoteBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return message() == text(kNothingToSend); }, 120000)) << message().toStdString();
    EXPECT_FALSE(control->isRunning());
}

// A file the online run cannot send (something that is not a file stands
// where its online copy goes): the online log names it with its reason, the
// drive's log does not, and the control says the run went through every file
// with its bar at the share of the bytes that went.
TEST_F(OnlineRemoteWidgetTest, AFileNotSentIsNamedInTheOnlineLogAndTheBarShowsWhatWent)
{
    QTemporaryDir documents(QDir::homePath() + QStringLiteral("/Documents-XXXXXX"));
    ASSERT_TRUE(documents.isValid());
    for (const auto& [name, size] : { std::pair<const char*, int>{ "letter.txt", 3072 }, { "photo.jpg", 1024 } }) {
        QFile file(documents.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    const QString blocked = documents.filePath(QStringLiteral("photo.jpg"));

    const auto accounts = vl::controller::OnlineBackupController::getInstance();
    vlBackupControl_SetOnlineSupported(1);
    ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"pw", L""), L"SUCCESS");
    vlBackup_SetCurrentProfile(L"Home", L"pw");
    vlBackup_GetEvents(0);
    ASSERT_TRUE(makeAccount(L"anna@example.com", L"secret1"));
    ASSERT_TRUE(waitUntil([] { return vlBackupControl_PendingEvents() == 0; }));
    profile->setOnlineLogin(QStringLiteral("anna@example.com"));
    vl::core::BackupActionController::getInstance()->onlineLogin(
        QStringLiteral("anna@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(waitUntil([this] { return profile->isOnlineLogged(); }));
    const QString rules = "<profile><profileinfo><login name=\"Home\"/></profileinfo><options><syncRules>"
                          "<syncRule type=\"FILE\" location=\"ONLINE\"><targets><target>"
        + documents.path() + "</target></targets><filters/></syncRule></syncRules></options></profile>";
    vlBackup_UpdateCurrentProfile(wide(rules).c_str());
    // A folder stands where the photo's online copy goes, and what it holds
    // cannot be kept as older versions: a file stands where they go.
    const QString account = folder.filePath(QStringLiteral("engine/online/"))
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("anna@example.com"), QByteArray(), "."));
    ASSERT_TRUE(QDir().mkpath(account + QStringLiteral("/files") + blocked + QStringLiteral("/inside")));
    QFile inTheWay(account + QStringLiteral("/versions"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.write("in the way");
    inTheWay.close();
    QFile kept(account + QStringLiteral("/files") + blocked + QStringLiteral("/inside/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    const auto onlineLog = vl::model::ModelLazyFactory::getOnlineEventLoggerModel();
    const auto localLog = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    onlineLog->clear();
    localLog->clear();

    QTest::mouseClick(child<QPushButton>(*control, "remoteBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !message().isEmpty() && !control->isRunning(); }, 120000));
    // Not an interrupted run: it went through both files.
    EXPECT_NE(message(), text("QT_BACKUP_BCKP_FOOTER_ONLINE_BACKUP_INTERRUPTED"));
    EXPECT_EQ(message(), text("QT_OB_BACKUP_END_NOT_ALL_SENT").arg(1).arg(2));
    EXPECT_EQ(bar()->maximum(), 4096);
    EXPECT_EQ(bar()->value(), 3072);

    // The online log names the photo, as an error, with its reason.
    int named = -1;
    for (int row = 0; row < onlineLog->rowCount(); ++row)
        if (onlineLog->index(row, 2).data().toString() == blocked)
            named = named < 0 ? row : -2;
    ASSERT_GE(named, 0);
    EXPECT_EQ(onlineLog->getAt(named)->getLevel(), vl::model::EventLoggerItemModel::LEVEL_ERROR);
    EXPECT_TRUE(onlineLog->index(named, 1).data().toString().contains(text("QT_OB_NOT_SENT_CAUSE_NOT_A_FILE")))
        << onlineLog->index(named, 1).data().toString().toStdString();
    // The drive's log has nothing to say about an online run.
    for (int row = 0; row < localLog->rowCount(); ++row)
        EXPECT_FALSE(localLog->index(row, 2).data().toString().contains(blocked));
}

} // namespace
} // namespace vl::test
