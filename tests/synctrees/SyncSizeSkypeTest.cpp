/*
 * Drives size estimates and the Skype download and install through the real controller and models,
 * with a scripted engine underneath. A test queues what the engine will say, then either makes a
 * direct call or lets slot_pollerTimer fetch one event, and reads the outcome from signal spies,
 * the sync log and the journal of engine calls. The estimator, the log and the engine script are
 * shared by the whole process, so tests clear them or measure differences instead of absolute
 * values. Answers must be queued before the call or poll that consumes them.
 */
#include "SyncTreeFixture.h"

#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SkypeModel.h"
#include "model/SyncLogModel.h"
#include "model/SyncRule.h"
#include "model/SyncedItem.h"

#include <QSignalSpy>

namespace {

using vl::core::RequestResult;
using vl::model::SizeEstimatorModel;
using vl::model::SkypeModel;
using vl::model::SyncRule;
using vl::test::SyncTreeFixture;

// One queued engine event. The caller names the engine function the payload belongs to, and the
// payload goes in unescaped because it is XML itself. Both are filled in by one arg call, so a
// percent sign in the payload is not taken for a placeholder.
QString event(const QString& caller, const QString& payload)
{
    return QStringLiteral("<events><event caller=\"%1\">%2</event></events>").arg(caller, payload);
}

// The maximum comes first, the same order as in the arguments of signal_estimationChanged.
QString sizeXml(int maximum, int minimum)
{
    return QStringLiteral("<as_xml><size_max>%1</size_max><size_min>%2</size_min></as_xml>").arg(maximum).arg(minimum);
}

// The process-wide estimator, with no estimate left running by earlier tests.
class SizeEstimateTest : public SyncTreeFixture
{
protected:
    // Several estimates can be outstanding, each needing its own finish, hence the loop. The
    // engine is reset after it, so that calls made while those end do not show up in a test's
    // journal.
    void SetUp() override
    {
        SyncTreeFixture::SetUp();
        m_estimator = vl::model::ModelLazyFactory::getSizeEstimatorModel();
        while (m_estimator->isInProgress())
            m_estimator->setFinish(true);
        vlSyncControl_Reset();
    }

    // The growth of the total between the last two figures: (maximum, minimum).
    static std::pair<qint64, qint64> lastGrowth(const QSignalSpy& figures)
    {
        // Needs two figures at least, which callers assert first. The total also holds the shares
        // of other rules in the shared estimator; the difference cancels them. Totals of others +
        // 1000 and then others + 5000 give 4000. The values are made signed before subtracting, so
        // a shrinking total would show as negative and not wrap around.
        const auto& before = figures.at(figures.size() - 2);
        const auto& after = figures.last();
        return { qint64(after.at(0).toULongLong()) - qint64(before.at(0).toULongLong()),
            qint64(after.at(1).toULongLong()) - qint64(before.at(1).toULongLong()) };
    }

    QSharedPointer<SizeEstimatorModel> m_estimator;
};

// A mail rule is answered by the call itself: figures and completion are there without any poll,
// and no estimate is left in progress.
TEST_F(SizeEstimateTest, MailRule_IsEstimatedAtOnce)
{
    auto rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::MAILER);
    m_estimator->addSyncRule(rule);
    // The spies come after addSyncRule, so signals sent while the rule is added are not counted.
    QSignalSpy figures(m_estimator.data(), &SizeEstimatorModel::signal_estimationChanged);
    QSignalSpy completed(m_estimator.data(), &SizeEstimatorModel::signal_estimationCompleted);

    // The two results are consumed in this order, one by each emission below.
    queueResult("vlSync_GetTotalSizeNeed", sizeXml(1000, 10));
    queueResult("vlSync_GetTotalSizeNeed", sizeXml(5000, 50));
    rule->reactivateChangeSignalEmission(true);
    rule->reactivateChangeSignalEmission(true);

    ASSERT_EQ(figures.size(), 2);
    EXPECT_EQ(lastGrowth(figures), std::make_pair(qint64(4000), qint64(40)));
    ASSERT_EQ(completed.size(), 2);
    EXPECT_TRUE(completed.last().at(0).toBool());
    // Two direct questions and nothing else: no background estimate was started for the mail rule.
    EXPECT_EQ(engineCalls(), QStringList(2, QStringLiteral("vlSync_GetTotalSizeNeed(-1)")));
    EXPECT_FALSE(m_estimator->isInProgress());
}

// A file rule is estimated in the background: the change starts it, figures arrive as events, and
// it counts as complete on the finish event, not on the first figures.
TEST_F(SizeEstimateTest, FileRule_IsEstimatedThroughEventsAndStops)
{
    auto rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    m_estimator->addSyncRule(rule);
    QSignalSpy figures(m_estimator.data(), &SizeEstimatorModel::signal_estimationChanged);
    QSignalSpy completed(m_estimator.data(), &SizeEstimatorModel::signal_estimationCompleted);

    // One change of the selection starts one estimate, with the rule's XML as its argument.
    rule->setDocSelected(true);
    const QStringList started = engineCalls("vlSync_StartSizeEstimator");
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started[0].startsWith(QLatin1String("vlSync_StartSizeEstimator(<syncRule")));
    EXPECT_TRUE(m_estimator->isInProgress());

    const QString caller = QStringLiteral("vlSync_StartSizeEstimator");
    // Each event is queued and polled on its own, so each makes one figure. The second replaces
    // the first: the growth is 3000 - 1000 = 2000, where adding them up would have given 3000.
    for (const QString& payload : { sizeXml(1000, 10), sizeXml(3000, 30) }) {
        queueAnswer("vlSync_GetEvents", event(caller, payload));
        m_controller->slot_pollerTimer();
    }
    ASSERT_EQ(figures.size(), 2);
    EXPECT_EQ(lastGrowth(figures), std::make_pair(qint64(2000), qint64(20)));
    EXPECT_TRUE(completed.isEmpty());

    queueAnswer("vlSync_GetEvents", event(caller, QStringLiteral("<as_xml><finish ended=\"true\"/></as_xml>")));
    m_controller->slot_pollerTimer();
    ASSERT_EQ(completed.size(), 1);
    EXPECT_TRUE(completed.last().at(0).toBool());

    // The stop must reach the engine as its last call, even though the estimate has already ended.
    m_controller->stopSizeEstimator();
    EXPECT_EQ(engineCalls().constLast(), QStringLiteral("vlSync_StopSizeEstimator()"));
}

// A selection changed again while its estimate runs: the engine ends the
// first estimate (with its figures when they were already sent) before it
// answers the second, and only the second's figures are the selection's.
TEST_F(SizeEstimateTest, FileRule_ChangedWhileEstimatedShowsTheNewSelectionsFigures)
{
    auto rule = QSharedPointer<SyncRule>::create(vl::model::LOCAL, vl::model::FILE);
    m_estimator->addSyncRule(rule);
    QSignalSpy figures(m_estimator.data(), &SizeEstimatorModel::signal_estimationChanged);
    QSignalSpy completed(m_estimator.data(), &SizeEstimatorModel::signal_estimationCompleted);

    // Two changes without a poll in between, so two estimates are started and two finish events
    // are owed.
    rule->setDocSelected(true);
    rule->setMusicSelected(true);
    ASSERT_EQ(engineCalls("vlSync_StartSizeEstimator").size(), 2);

    const QString caller = QStringLiteral("vlSync_StartSizeEstimator");
    const QString finished = QStringLiteral("<as_xml><finish ended=\"true\"/></as_xml>");
    // The first estimate's figures and end, then the second's figures. One finish is still owed
    // after these three polls, so nothing may be reported complete yet.
    for (const QString& payload : { sizeXml(1000, 1000), finished, sizeXml(3000, 3000) }) {
        queueAnswer("vlSync_GetEvents", event(caller, payload));
        m_controller->slot_pollerTimer();
    }
    EXPECT_TRUE(completed.isEmpty()) << "the first estimate's end was taken for the second's";
    EXPECT_TRUE(m_estimator->isInProgress());
    queueAnswer("vlSync_GetEvents", event(caller, finished));
    m_controller->slot_pollerTimer();
    ASSERT_EQ(completed.size(), 1);
    // The other rules' share is taken out of the total, which leaves this rule's own part. It must
    // be 3000; had the first estimate's 1000 been kept as well, it would be 4000.
    quint64 othersMaximum = 0;
    quint64 othersMinimum = 0;
    m_estimator->getOthersEstimation(othersMaximum, othersMinimum);
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_EQ(figures.last().at(0).toULongLong(), othersMaximum + 3000) << "not the second estimate's figures";
    EXPECT_EQ(figures.last().at(1).toULongLong(), othersMinimum + 3000);
}

using SkypeTest = SyncTreeFixture;

// Each of the three calls clears the engine's last error before its own engine function, so an
// older error cannot be taken for its outcome.
TEST_F(SkypeTest, DownloadAndInstall_AreStartedWithTheFolder)
{
    auto skype = QSharedPointer<SkypeModel>::create();
    m_controller->downloadSkype(skype, "/opt/skype");
    m_controller->installSkype(skype, "/opt/skype");
    (void)m_controller->isSkypeDownloaded("/opt/skype");
    EXPECT_EQ(engineCalls(),
        (QStringList{ "vlSync_ClearLastError()", "vlSync_DownloadSkype(/opt/skype,0)", "vlSync_ClearLastError()",
            "vlSync_InstallSkype(/opt/skype,0)", "vlSync_ClearLastError()",
            "vlSync_IsSkypeDownloaded(/opt/skype,-1)" }));
}

// The two questions are answered by a text and a boolean together: yes needs the boolean set and
// the text empty.
TEST_F(SkypeTest, InstalledOrDownloaded_OnlyWithAnEmptyDirectAnswer)
{
    struct Case {
        const char* name;
        QString answer;
        int boolValue;
        bool expected;
    };
    // The last case has the boolean at 1 and still expects no, because any text in the answer
    // overrules it.
    const Case cases[] = {
        { "yes", QString(), 1, true },
        { "no", QString(), 0, false },
        { "answered text", QStringLiteral("<error>no access</error>"), 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions get their text and their boolean before either is asked, since each
        // question consumes its own pair.
        for (const char* function : { "vlSync_IsSkypeInstalled", "vlSync_IsSkypeDownloaded" }) {
            queueAnswer(function, c.answer);
            queueResult(function, QString(), c.boolValue);
        }
        EXPECT_EQ(m_controller->isSkypeInstalled("/opt/skype"), c.expected);
        EXPECT_EQ(m_controller->isSkypeDownloaded("/opt/skype"), c.expected);
    }
}

// What the Skype model told its listeners.
struct SkypeSignals {
    // Counting starts at construction, so signals the model sent earlier are left out.
    explicit SkypeSignals(SkypeModel* model)
        : installed(model, &SkypeModel::signal_skypeInstalled)
        , downloaded(model, &SkypeModel::signal_skypedownloaded)
        , failed(model, &SkypeModel::signal_skypeFailed)
    { }
    QSignalSpy installed;
    QSignalSpy downloaded;
    QSignalSpy failed;
};

// An event's caller and step decide which model signal is sent, if any. Starting a download sends
// none, an end sends the matching success, and an error sends signal_skypeFailed with a message
// key.
TEST_F(SkypeTest, StepEvents_ReachTheModelsSignals)
{
    struct Case {
        const char* caller;
        const char* payload;
        int installed;
        int downloaded;
        QString failure;
    };
    const Case cases[] = {
        { "vlSync_DownloadSkype", "<step>start_download</step>", 0, 0, {} },
        { "vlSync_DownloadSkype", "<step>end_download</step>", 0, 1, {} },
        { "vlSync_DownloadSkype", "<step>download_error</step>", 0, 0, "SERVICE_INTERNET_CONN_MISS" },
        { "vlSync_InstallSkype", "<step>end_install</step>", 1, 0, {} },
        { "vlSync_InstallSkype", "<step>install_space_error</step>", 0, 0, "QT_NOT_ENOUGHT_SPACE_TO_INSTALL" },
        // A failure the engine reports as an error result ends the wait too.
        { "vlSync_DownloadSkype", "<error code=\"9\" criticity=\"ERROR\">lost</error>", 0, 0,
            "SERVICE_INTERNET_CONN_MISS" },
        { "vlSync_InstallSkype", "<error code=\"9\" criticity=\"ERROR\">lost</error>", 0, 0, "SERVICE_INSTALL_ERROR" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto skype = QSharedPointer<SkypeModel>::create();
        // This call hands the model to the controller, which needs one to pass events to. It
        // serves the install rows too: the event's caller, not the last request, tells download
        // from install.
        m_controller->downloadSkype(skype, "/opt/skype");
        SkypeSignals seen(skype.data());
        queueAnswer("vlSync_GetEvents", event(QString::fromLatin1(c.caller), QString::fromLatin1(c.payload)));
        m_controller->slot_pollerTimer();
        EXPECT_EQ(seen.installed.size(), c.installed);
        EXPECT_EQ(seen.downloaded.size(), c.downloaded);
        // An empty failure in the row means that no failure signal may come. The assertion also
        // protects the first() below from an empty spy.
        ASSERT_EQ(seen.failed.size(), c.failure.isEmpty() ? 0 : 1);
        if (!c.failure.isEmpty())
            EXPECT_EQ(seen.failed.first().at(0).toString(), c.failure);
    }
}

// While the engine holds a last error, even a successful step is dropped: no success signal and no
// failure signal either. An error result is treated differently, as the next test shows.
TEST_F(SkypeTest, StepEvents_DroppedWhileTheEngineReportsAnError)
{
    auto skype = QSharedPointer<SkypeModel>::create();
    m_controller->installSkype(skype, "/opt/skype");
    SkypeSignals seen(skype.data());
    // Set after installSkype, because that call begins by clearing the last error.
    vlSyncControl_SetLastError(L"still busy");
    queueAnswer("vlSync_GetEvents", event("vlSync_InstallSkype", "<step>end_install</step>"));
    m_controller->slot_pollerTimer();
    EXPECT_EQ(seen.installed.size(), 0);
    EXPECT_EQ(seen.failed.size(), 0);
}

// An error result must leave the same log row as the failed step it stands for, and send the same
// key, whether or not the engine holds a last error at that moment.
TEST_F(SkypeTest, ErrorResultWritesTheFailureRowOfItsStep)
{
    struct Case {
        const char* caller;
        const char* step;
        const char* key;
    };
    const Case cases[] = {
        { "vlSync_DownloadSkype", "download_error", "SERVICE_INTERNET_CONN_MISS" },
        { "vlSync_InstallSkype", "install_error", "SERVICE_INSTALL_ERROR" },
    };
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    // The three fields that must match, joined so that one comparison covers them and a mismatch
    // prints them all. It reads row 0, so the log must not be empty; the row count is asserted
    // before each use.
    const auto topRow = [&log] {
        const auto item = log->getAt(0);
        return QStringLiteral("%1|%2|%3")
            .arg(item->getDiplayName())
            .arg(item->getActionType())
            .arg(item->getErrorCode());
    };
    for (const auto& c : cases) {
        for (const bool engineHoldsAnError : { false, true }) {
            SCOPED_TRACE(std::string(c.caller) + (engineHoldsAnError ? " with a last error" : ""));
            // The failure as a step: the row and key the error result must match.
            auto skype = QSharedPointer<SkypeModel>::create();
            // The log is shared, so it is emptied first; the single row found afterwards is then
            // the step's own.
            log->clear();
            skype->processInfo(QString::fromLatin1(c.step));
            ASSERT_EQ(log->rowCount(), 1);
            const QString stepRow = topRow();

            log->clear();
            // A fresh log again, so the row compared below can come from the error result alone.
            // The last error is set after this call, which would clear it.
            m_controller->downloadSkype(skype, "/opt/skype");
            SkypeSignals seen(skype.data());
            if (engineHoldsAnError)
                vlSyncControl_SetLastError(L"no route to host");
            // Unlike a step, this error result has to get through with a last error set, or the
            // model would go on waiting for an end that does not come.
            queueAnswer("vlSync_GetEvents",
                event(QString::fromLatin1(c.caller), "<error code=\"9\" criticity=\"ERROR\">lost</error>"));
            m_controller->slot_pollerTimer();
            ASSERT_EQ(seen.failed.size(), 1);
            EXPECT_EQ(seen.failed.first().at(0).toString(), c.key);
            ASSERT_EQ(log->rowCount(), 1);
            EXPECT_EQ(topRow(), stepRow);
            // Cleared so that the next case's first round starts without a last error.
            vlSyncControl_SetLastError(L"");
        }
    }
}

} // namespace
