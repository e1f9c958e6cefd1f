/*
 * Checks how a SyncActionController turns the engine's event queue into signals and engine calls,
 * with a scripted engine in place of a real one. A test queues the text that vlSync_GetEvents will
 * answer, then calls slot_pollerTimer by hand, so that the poll happens at a known moment; one
 * test leaves it to the controller's own timer. What came out is read from two records:
 * m_processed, the results signalled, and the list of calls the engine received. Both carry over
 * from one round of a loop to the next, so tables that count results reset the engine and clear
 * m_processed before they queue anything.
 */
#include "SyncTestSupport.h"

#include "core/InstallPathSingleton.h"
#include "model/SyncStartModel.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using vl::core::RequestResult;
using vl::core::SyncActionController;
using vl::test::SyncFixture;
using namespace vl::core;

// The text goes in raw, so a test can hand over a bare event, a whole document, an error or
// nothing. The wide string is a temporary that dies at the end of the statement.
void queueEvents(const QString& answer)
{
    vlSyncControl_QueueAnswer("vlSync_GetEvents", answer.toStdWString().c_str());
}

// The payload is inserted unescaped, so it may be markup itself. Both places are filled by one arg
// call: with two chained calls, a "%2" inside the caller would be replaced as well.
QString event(const QString& caller, const QString& payload = QString())
{
    return QStringLiteral("<event caller=\"%1\">%2</event>").arg(caller, payload);
}

// An event's payload when its request failed. The tests below look for its parts again, code "7"
// and text "failed", in the result that is signalled.
const QString kFailed = QStringLiteral("<error code=\"7\" criticity=\"ERROR\">failed</error>");

TEST_F(SyncFixture, EventDispatch_ProducerGivesRequestTypeAndHandler)
{
    struct Case {
        const char* caller;
        // Whether a successful event shows up in m_processed. The type is checked through
        // mapCallerToRequestType in either case, so a silent caller still needs its right type
        // here.
        bool signalled;
        lastRequestType_t type;
        // The calls the event's handler makes in turn. The poll itself is not among them: a caller
        // without a follow-up expects an empty list although vlSync_GetEvents was just read.
        QStringList engineCalls;
    };
    // Callers are matched exactly: the lower-case name and the one with a trailing space both end
    // as REQUEST_UNKNOWN. An unknown caller is not dropped but signalled under that type, even
    // when its name is empty.
    const Case cases[] = {
        { "vlSync_DeleteProfile", true, REQUEST_DELETE_PROFILE, {} },
        { "vlSync_Mailer_GetAvailableMailers", true, REQUEST_AVAILABLE_MAILERS, {} },
        { "vlSync_Mailer_SetSelectedSource", true, REQUEST_SELECT_MAILER,
            { QStringLiteral("vlSync_Mailer_GetMailerSupportedItems(0)") } },
        { "vlSync_StartSync", false, REQUEST_SYNC_RUN, {} },
        { "vlSync_DownloadSkype", false, REQUEST_DOWNLOAD_SKYPE, { QStringLiteral("vlSync_GetLastError()") } },
        { "vlSync_InstallSkype", false, REQUEST_INSTALL_SKYPE, { QStringLiteral("vlSync_GetLastError()") } },
        { "vlSync_StartSizeEstimator", false, REQUEST_SIZE_ESTIMATE, {} },
        { "vlSync_GetTotalSizeNeed", false, REQUEST_SIZE_END, {} },
        { "vlsync_deleteprofile", true, REQUEST_UNKNOWN, {} },
        { "vlSync_DeleteProfile ", true, REQUEST_UNKNOWN, {} },
        { "", true, REQUEST_UNKNOWN, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        EXPECT_EQ(SyncActionController::mapCallerToRequestType(QString::fromLatin1(c.caller)), c.type);
        vlSyncControl_Reset();
        m_processed.clear();
        queueEvents(event(QString::fromLatin1(c.caller), QStringLiteral("<status>OK</status>")));
        m_controller->slot_pollerTimer();
        EXPECT_EQ(engineCalls(), c.engineCalls);
        // An assertion that stops the test, because the first entry is indexed right after it.
        ASSERT_EQ(m_processed.size(), c.signalled ? 1u : 0u);
        if (c.signalled) {
            EXPECT_EQ(m_processed[0].type, c.type);
            EXPECT_FALSE(m_processed[0].result.isError());
        }
    }
}

TEST_F(SyncFixture, EventDispatch_ErrorPayloadIsReportedNotHandled)
{
    // Two of these callers are silent on success, yet their failure has to be signalled.
    // vlSync_Mailer_SetSelectedSource normally asks for the supported items next; with an error
    // that call must not be made, hence the empty call list.
    for (const char* caller : { "vlSync_StartSync", "vlSync_Mailer_SetSelectedSource", "vlSync_GetTotalSizeNeed" }) {
        SCOPED_TRACE(caller);
        vlSyncControl_Reset();
        m_processed.clear();
        queueEvents(event(QString::fromLatin1(caller), kFailed));
        m_controller->slot_pollerTimer();
        EXPECT_TRUE(engineCalls().isEmpty()) << engineCalls().join(' ').toStdString();
        ASSERT_EQ(m_processed.size(), 1u);
        EXPECT_EQ(m_processed[0].type, SyncActionController::mapCallerToRequestType(QString::fromLatin1(caller)));
        EXPECT_TRUE(m_processed[0].result.isError());
        EXPECT_EQ(m_processed[0].result.getCode(), "7");
        EXPECT_EQ(m_processed[0].result.getMessage(), "failed");
    }
}

TEST_F(SyncFixture, Poll_CutsTheAnswerIntoEventsInOrder)
{
    // The answer has a prolog, line breaks and a stray backslash with an "a" between its events,
    // none of which may become an event or join one. The failed event stands in the middle to show
    // that an error does not keep the one after it from being read.
    queueEvents(QStringLiteral("<?xml version=\"1.0\"?>\n<events>\n  ") + event("vlSync_DeleteProfile")
        + QStringLiteral("\\a\n  ") + event("vlSync_Mailer_GetAvailableMailers", kFailed) + QStringLiteral("\n  ")
        + event("vlSync_Other") + QStringLiteral("\n</events>"));
    m_controller->slot_pollerTimer();
    ASSERT_EQ(m_processed.size(), 3u);
    EXPECT_EQ(m_processed[0].type, REQUEST_DELETE_PROFILE);
    EXPECT_EQ(m_processed[1].type, REQUEST_AVAILABLE_MAILERS);
    EXPECT_TRUE(m_processed[1].result.isError());
    EXPECT_EQ(m_processed[2].type, REQUEST_UNKNOWN);
}

TEST_F(SyncFixture, Poll_EmptyQueueFormsAreSilent)
{
    // Nothing is cleared between rounds, as no form may leave anything behind: an entry from an
    // earlier form would fail the later ones too.
    for (const char* answer : { "", "<events />", "<events></events>", "<?xml version=\"1.0\"?><events>\n</events>" }) {
        SCOPED_TRACE(answer);
        queueEvents(QString::fromLatin1(answer));
        m_controller->slot_pollerTimer();
        EXPECT_TRUE(m_processed.empty());
        EXPECT_TRUE(engineCalls().isEmpty());
    }
}

TEST_F(SyncFixture, Poll_QueueErrorIsOneFatalResultAndNoEvent)
{
    // The error is the whole answer here, not the payload of an event. Its own code 5, criticity
    // and text do not come through: the result has code "0", "FATAL" and a fixed message.
    queueEvents(QStringLiteral("<error code=\"5\" criticity=\"ERROR\">queue broken</error>"));
    m_controller->slot_pollerTimer();
    ASSERT_EQ(m_processed.size(), 1u);
    EXPECT_EQ(m_processed[0].type, REQUEST_EVENT_QUEUE_ERROR);
    EXPECT_TRUE(m_processed[0].result.isError());
    EXPECT_EQ(m_processed[0].result.getCode(), "0");
    EXPECT_EQ(m_processed[0].result.getCriticity(), "FATAL");
    EXPECT_EQ(m_processed[0].result.getMessage(), "vlSync_GetEvents return error");
}

TEST_F(SyncFixture, Poll_RunsFromConstructionAndIsHarmlessBeforeStart)
{
    SyncActionController fresh;
    EXPECT_EQ(calls(), QStringList{ QStringLiteral("vlSync_Setup(-1)") });

    // Two polls show the timer runs; nothing else is called between them.
    EXPECT_TRUE(QTest::qWaitFor([] { return vl::sync::control::callsOf("vlSync_GetEvents").size() >= 2; }, 120000));
    // The polls are looked up by name because calls() leaves them out: its list is still the one
    // vlSync_Setup after at least two polls.
    const auto polls = vl::sync::control::callsOf("vlSync_GetEvents");
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls[0].arguments, std::vector<std::wstring>{ L"10" });
    EXPECT_EQ(calls(), QStringList{ QStringLiteral("vlSync_Setup(-1)") });
    EXPECT_TRUE(m_processed.empty());

    // Nobody calls slot_pollerTimer this time, so the event arrives only if a running timer
    // fetches it. Two controllers are alive, the fixture's and this one, and the single event must
    // still give a single result.
    vlSyncControl_QueueEvent(event("vlSync_DeleteProfile").toStdWString().c_str());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_processed.empty(); }, 120000));
    ASSERT_EQ(m_processed.size(), 1u);
    EXPECT_EQ(m_processed[0].type, REQUEST_DELETE_PROFILE);
}

// A window listens to its own controller, and each controller polls the one
// queue of the engine: whichever of them read an event, every controller
// alive hears it, a deletion's end as its run's begin and end, and one that
// has gone is never reached.
TEST_F(SyncFixture, EventDispatch_EveryLiveControllerHearsWhicheverPolled)
{
    const QString deletionEnd = event("vlSync_DeleteProfile", QStringLiteral("<delete state=\"end\"/>"));
    // Held by pointer so that it can be destroyed in mid-test. The events dispatched afterwards
    // would reach a dead object if the controller were still on the list of listeners.
    auto first = std::make_unique<SyncActionController>();
    QSignalSpy firstDeleted(first.get(), &IActionController::signal_profileDeleted);
    queueEvents(deletionEnd);
    first->slot_pollerTimer();
    EXPECT_EQ(firstDeleted.count(), 1) << "a controller did not hear the event its own poll read";
    first.reset();

    SyncActionController second;
    QSignalSpy secondDeleted(&second, &IActionController::signal_profileDeleted);
    QSignalSpy secondProcessed(&second, &IActionController::signal_requestProcessed);
    // The spies are attached before startSync, so a signal sent during the start would be counted
    // as well. The same run serves both rounds below, beginning and ending once in each.
    const auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    QSignalSpy started(run.data(), &vl::model::SyncStartModel::signal_syncStarted);
    QSignalSpy ended(run.data(), &vl::model::SyncStartModel::signal_syncEnded);
    second.startSync(run);
    m_processed.clear();

    struct Case {
        const char* name;
        SyncActionController* poller;
    };
    const Case pollers[] = { { "its own poll", &second }, { "another controller's poll", m_controller.data() } };
    for (const auto& c : pollers) {
        SCOPED_TRACE(c.name);
        secondDeleted.clear();
        secondProcessed.clear();
        started.clear();
        ended.clear();
        m_processed.clear();
        // Three events in one answer, but one processed request: the end of the deletion is
        // signalled as such, while the two successful vlSync_StartSync events show only as the
        // run's begin and end.
        queueEvents(deletionEnd + event("vlSync_StartSync", QStringLiteral("<sync state=\"start\" files=\"true\"/>"))
            + event("vlSync_StartSync", QStringLiteral("<sync state=\"end\"/>")));
        c.poller->slot_pollerTimer();
        EXPECT_EQ(secondDeleted.count(), 1);
        ASSERT_EQ(secondProcessed.count(), 1);
        EXPECT_EQ(secondProcessed.at(0).at(0).value<lastRequestType_t>(), REQUEST_DELETE_PROFILE);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(ended.count(), 1);
        // The process-wide controller hears it as well, once.
        ASSERT_EQ(m_processed.size(), 1u);
        EXPECT_EQ(m_processed[0].type, REQUEST_DELETE_PROFILE);
    }
}

TEST_F(SyncFixture, StartEngine_ReportsStartedThenResult)
{
    struct Case {
        const char* name;
        // An empty answer from vlSync_Start stands for acceptance, an error document for refusal.
        QString answer;
        int started;
    };
    const Case cases[] = {
        { "accepted", QString(), 1 },
        { "refused", QStringLiteral("<as_xml><error code=\"9\" criticity=\"FATAL\">no</error></as_xml>"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlSyncControl_Reset();
        m_processed.clear();
        queueXml("vlSync_Start", c.answer);
        QStringList order;
        // Ties both lambdas to this round. They hold a reference to order, while the controller
        // outlives the loop body; context is declared after order and so destroyed first, which
        // disconnects them before the list goes.
        QObject context;
        QObject::connect(m_controller.data(), &IActionController::signal_engineStarted, &context,
            [&order] { order << QStringLiteral("started"); });
        QObject::connect(m_controller.data(), &IActionController::signal_requestProcessed, &context,
            [&order](lastRequestType_t, RequestResult) { order << QStringLiteral("processed"); });
        m_controller->setBranding(QStringLiteral("acme"));
        m_controller->startEngine();

        const auto start = vl::sync::control::callsOf("vlSync_Start");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(QString::fromStdWString(start[0].arguments[0]), InstallPathSingleton::getInstallPath());
        EXPECT_EQ(start[0].arguments[1], L"acme");
        EXPECT_EQ(calls().first(), "vlSync_ClearLastError()");
        // Accepted gives "started" and then "processed"; refused gives "processed" alone. Checking
        // the last entry in both cases fixes the order.
        EXPECT_EQ(order.count(QStringLiteral("started")), c.started);
        EXPECT_EQ(order.last(), "processed");
        ASSERT_EQ(m_processed.size(), 1u);
        EXPECT_EQ(m_processed[0].type, REQUEST_ENGINE_STARTED);
        EXPECT_EQ(m_processed[0].result.isError(), !c.started);
    }
}

TEST_F(SyncFixture, EngineCalls_LifecycleAndRunMakeTheirOneCall)
{
    m_controller->stopEngine();
    m_controller->tearDownEngine();
    m_controller->setupEngine();
    m_controller->startSync({});
    m_controller->stopSync();
    // The one list pins the order across all five methods. The result of the API is read between
    // the start and the stop of the run, and none of these calls signals a processed request.
    EXPECT_EQ(calls(),
        QStringList({ "vlSync_Stop(-1)", "vlSync_TearDown(-1)", "vlSync_Setup(-1)", "vlSync_StartSync(0)",
            "vlSync_GetLastAPIResult_XML()", "vlSync_StopSync()" }));
    EXPECT_TRUE(m_processed.empty());
}

TEST_F(SyncFixture, SimplifiedXmlResult_DropsTheEnvelope)
{
    // The envelope has an attribute, and its content is surrounded by a line break and a space;
    // neither may be left in the text returned.
    vlSyncControl_QueueAnswer("vlSync_GetLastAPIResult_XML", L"<as_xml version=\"2\">\n <a>b</a>\n</as_xml>");
    EXPECT_EQ(m_controller->retrieveSimplifiedXmlResult(), "<a>b</a>");
}

} // namespace
