#include "core/InstallPathSingleton.h"
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "engine/DesktopBackupActionController.h"
#include "engine/SyncActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/EventLoggerModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"
#include "model/SyncLogModel.h"
#include "model/SyncRule.h"
#include "model/SyncStartModel.h"

#include "BridgeFixture.h"
#include "engine/RequestResult.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace vl::core;
using vl::engine::control::callsOf;

namespace {

// Adds nothing to the bridge fixture: it names the suite and is the base that SizeEstimatorTest
// extends with a drive.
class RunsTest : public vl::test::BridgeFixture
{
};

} // namespace

TEST_F(RunsTest, RefusedStartIsReportedAndAStaleErrorDoesNotRefuse)
{
    const auto controller = BackupActionController::getInstance();
    // Argument 0 of the signal is the kind of request and argument 1 its RequestResult. The first
    // start has no answer queued and no profile open, so exactly one error is expected.
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
    auto run = QSharedPointer<vl::model::SyncStartModel>::create();

    // No profile is open: the engine refuses the run.
    controller->startSync(run);
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results.at(0).at(0).value<lastRequestType_t>(), REQUEST_SYNC_RUN);
    EXPECT_TRUE(results.at(0).at(1).value<RequestResult>().isError());

    // Accepted despite an error left by an earlier call: run events now feed the run model.
    results.clear();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    vlBackupControl_SetLastError(L"left over");
    // Cleared before the second start, so the count at the end covers only this start and its
    // poll.
    vlBackupControl_ClearJournal();
    controller->startSync(run);
    EXPECT_TRUE(results.isEmpty());
    vlBackupControl_QueueEvent(L"<event type=\"sync_item\"><id>A</id><status>UPDATED</status></event>");
    controller->slot_pollerTimer();
    // The item was not handled as live backup's, which would have shown as a vlBackup_ReadItems
    // call.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 0u);
}

// Three items handed over in one poll must reach each log as a single rowsInserted signal, not
// three, and with their messages translated once per key.
TEST_F(RunsTest, OnePollGivesTheRunLogItsItemsInOneInsertion)
{
    const auto controller = BackupActionController::getInstance();
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    const auto events = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    // Both logs come from the factory and may still hold rows of an earlier test, which would
    // upset the row counts below.
    log->clear();
    events->clear();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startSync(QSharedPointer<vl::model::SyncStartModel>::create());
    // The spies are made after the start, so that only insertions caused by the poll are counted.
    QSignalSpy inserted(log.data(), &QAbstractItemModel::rowsInserted);
    QSignalSpy logged(events.data(), &QAbstractItemModel::rowsInserted);
    vlBackupControl_ClearJournal();
    // The events follow each other with no common root element, and the third has an XML
    // declaration in front of it. The reader has to take such a sequence whole, not stop after the
    // first element.
    vlBackupControl_QueueEvent(L"<event type=\"sync_item\"><id>1</id><uri>/a</uri><status>BACKEDUP</status></event>"
                               L"<event type=\"sync_item\"><id>2</id><uri>/b</uri><status>UPDATED</status></event>"
                               L"<?xml version=\"1.0\"?><event type=\"sync_item\"><id>3</id><uri>/c</uri>"
                               L"<status>ERROR</status></event>");
    controller->slot_pollerTimer();
    EXPECT_EQ(vlBackupControl_CallCount("vlAPP_Translate"), 2u); // each message key once in the batch
    EXPECT_EQ(inserted.count(), 1);
    // Rows run newest first: /a, /b and /c arrive in that order, so /c is at row 0 and /a at row
    // 2. The assertion also guards the getAt() calls below.
    ASSERT_EQ(log->rowCount(), 3);
    EXPECT_EQ(log->getAt(0)->getDiplayName(), "/c");
    EXPECT_EQ(log->getAt(2)->getDiplayName(), "/a");
    // One ERROR among the three items is enough to mark the whole log.
    EXPECT_TRUE(log->isError());
    ASSERT_EQ(events->rowCount(), 3); // each event logged too, read once for both
    EXPECT_EQ(logged.count(), 1);
    EXPECT_EQ(events->getAt(0)->data(), "/c");
    EXPECT_EQ(events->getAt(0)->getLevel(), vl::model::EventLoggerItemModel::LEVEL_ERROR);
    log->clear();
    log->setError(false);
    events->clear();
}

// A restored file's status is read one way by its row in the run log, by the
// restore's result and by its line in the event log, whatever the shape of
// the event: two status words, or one nested deeper, never make a row that
// reads copied beside a result that reads failed.
TEST_F(RunsTest, ARestoredFileIsJudgedOneWayByItsRowItsResultAndItsLogLine)
{
    struct Case {
        const char* name;
        const char* payload; // inside the file's fs_event
        bool failed;
    };
    // A single status decides the outcome at any depth, so a lone nested NOT_COPIED fails. With
    // two statuses neither wins: NOT_COPIED with COPIED reads as not failed in both orders, and
    // also when one of them is nested. The point is that row, result and log line agree.
    const Case cases[] = {
        { "one status, not copied", "<status>NOT_COPIED</status>", true },
        { "one status, copied", "<status>COPIED</status>", false },
        { "one status, not found", "<status>FILE_NOT_FOUND</status>", true },
        { "nested status", "<detail><status>NOT_COPIED</status></detail>", true },
        { "two statuses, failure first", "<status>NOT_COPIED</status><status>COPIED</status>", false },
        { "two statuses, copy first", "<status>COPIED</status><status>NOT_COPIED</status>", false },
        { "a child's and a nested one", "<status>NOT_COPIED</status><detail><status>COPIED</status></detail>", false },
        { "no status", "", false },
    };
    const auto controller = BackupActionController::getInstance();
    const auto log = vl::model::ModelLazyFactory::getSyncLogModel();
    const auto events = vl::model::ModelLazyFactory::getLocalEventLoggerModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty logs and no error mark, or a failed row of the case before
        // would be found by the scans below.
        log->clear();
        log->setError(false);
        events->clear();
        vlBackupControl_QueueAnswer("vlBackup_StartRestoreFromIdList", L"<result><status>SUCCESS</status></result>");
        ASSERT_TRUE(controller->restoreFromIdList(QSharedPointer<vl::model::SyncStartModel>::create(), {}));
        // Made after the restore call, so the one result counted is the one that the polled events
        // bring.
        QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
        // The closing copy_end says COMPLETE in every case, so a failed result can only come from
        // the status inside the file's own fs_event.
        const QString text = QStringLiteral("<event type=\"copy_begin\"/><event type=\"copy_info\"><count>1</count>"
                                            "</event><event type=\"fs_event\"><uri>/home/ann/a.txt</uri>%1</event>"
                                            "<event type=\"copy_end\"><status>COMPLETE</status></event>")
                                 .arg(QLatin1String(c.payload));
        vlBackupControl_QueueEvent(text.toStdWString().c_str());
        controller->slot_pollerTimer();

        ASSERT_EQ(results.count(), 1);
        EXPECT_EQ(results.at(0).at(1).value<RequestResult>().isError(), c.failed) << "the restore's result";
        // The log is scanned in full, because the test does not fix how many rows a restore adds
        // or which one is the file's. One row with an error code is enough.
        bool rowFailed = false;
        for (int row = 0; row < log->rowCount(); ++row)
            rowFailed = rowFailed || log->getAt(row)->getErrorCode() != 0;
        EXPECT_EQ(rowFailed, c.failed) << "the file's row";
        bool lineFailed = false;
        for (int row = 0; row < events->rowCount(); ++row)
            lineFailed = lineFailed || events->getAt(row)->getLevel() == vl::model::EventLoggerItemModel::LEVEL_ERROR;
        EXPECT_EQ(lineFailed, c.failed) << "the event log";
    }
    log->clear();
    log->setError(false);
    events->clear();
}

// What the engine says went wrong while a backup runs (a run it refuses
// tells why, then ends) stays with that run for the panel to say; the next
// run starts without it, and a word outside a run belongs to no run.
TEST_F(RunsTest, TheEnginesWordOnARunStaysWithThatRun)
{
    const auto controller = BackupActionController::getInstance();
    const auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    // Polled before a start has been asked for. The exact comparison after the first run would
    // fail if this text had been kept for it.
    vlBackupControl_QueueEvent(L"<event type=\"sys_event\"><uri>Before any run</uri></event>");
    controller->slot_pollerTimer();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startSync(run);
    // The problem is told between the run's begin and its end, and all three events come in one
    // poll, so the text must outlive the end. The escaped brackets must come out as plain ones.
    vlBackupControl_QueueEvent(L"<event type=\"presync_begin\"/><event type=\"sys_event\"><uri>Nothing was backed up. "
                               L"The drive is &lt;busy&gt;.</uri></event><event type=\"sync_end\"><status>INTERRUPTED"
                               L"</status></event>");
    controller->slot_pollerTimer();
    EXPECT_EQ(run->runProblem(), QStringLiteral("Nothing was backed up. The drive is <busy>."));

    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    // The same run model serves again, so its old problem has to be dropped by the new run. This
    // one brings no sys_event that could overwrite it.
    controller->startSync(run);
    vlBackupControl_QueueEvent(L"<event type=\"presync_begin\"/><event type=\"presync_end\"/>"
                               L"<event type=\"sync_end\"><status>COMPLETE</status></event>");
    controller->slot_pollerTimer();
    EXPECT_EQ(run->runProblem(), QString());
    vl::model::ModelLazyFactory::getLocalEventLoggerModel()->clear();
}

// Backup pressed right after Stop: the engine takes it while the stopped run
// still ends, and says the new run's begin after that end. Both reach the run
// model in that order, each with what it took; the new run's items are never
// taken for live backup's.
TEST_F(RunsTest, ARunAskedForAfterStopFollowsTheStoppedRunsEnd)
{
    const auto controller = BackupActionController::getInstance();
    const auto run = QSharedPointer<vl::model::SyncStartModel>::create();
    QSignalSpy started(run.data(), &vl::model::SyncStartModel::signal_syncStarted);
    QSignalSpy ended(run.data(), &vl::model::SyncStartModel::signal_syncEnded);
    // Builds one item event whose id is the path with "device:" in front. The first operand is a
    // std::wstring because two wchar_t pointers cannot be joined with +.
    const auto item = [](const wchar_t* name, const wchar_t* status) {
        return std::wstring(L"<event type=\"sync_item\"><id>device:") + name + L"</id><uri>" + name + L"</uri><status>"
            + status + L"</status></event>";
    };
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startSync(run);
    // The joined text is a temporary that lives until the end of the full expression, so the
    // c_str() pointer is valid for the whole call.
    vlBackupControl_QueueEvent((L"<event type=\"presync_begin\"/><event type=\"presync_info\"><count>3</count>"
                                L"<size>3</size></event><event type=\"presync_end\"/><event type=\"sync_begin\"/>"
        + item(L"/home/a.txt", L"BACKINGUP") + item(L"/home/a.txt", L"BACKEDUP"))
                                   .c_str());
    controller->slot_pollerTimer();
    // From here the order matters: stop, then the new start, and only then the stopped run's
    // sync_end. The model must credit that end to the first run although the second has already
    // been asked for.
    controller->stopSync();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    vlBackupControl_ClearJournal();
    controller->startSync(run);
    // Polled apart from the second run's events, so that the first run's tally can be read before
    // the next begin replaces it.
    vlBackupControl_QueueEvent(L"<event type=\"sync_end\"><status>INTERRUPTED</status></event>");
    controller->slot_pollerTimer();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("INTERRUPTED"));
    // Three items were announced. BACKINGUP and BACKEDUP for a.txt count as one finished item, so
    // done is 1 and left is 3 - 1 = 2.
    EXPECT_EQ(run->tally().done, 1);
    EXPECT_EQ(run->tally().left(), 2);

    vlBackupControl_QueueEvent((L"<event type=\"presync_begin\"/><event type=\"presync_info\"><count>2</count>"
                                L"<size>2</size></event><event type=\"presync_end\"/><event type=\"sync_begin\"/>"
        + item(L"/home/b.txt", L"BACKEDUP") + item(L"/home/c.txt", L"UPDATED")
        + L"<event type=\"sync_end\"><status>COMPLETE</status></event>")
                                   .c_str());
    controller->slot_pollerTimer();
    ASSERT_EQ(started.count(), 2);
    ASSERT_EQ(ended.count(), 2);
    EXPECT_EQ(ended.at(1).at(0).toString(), QStringLiteral("COMPLETE"));
    // The tally starts afresh: 2 announced, and BACKEDUP and UPDATED both count as done, so 2 - 2
    // = 0 are left. Had the first run's item been carried over, done would be 3.
    EXPECT_EQ(run->tally().done, 2);
    EXPECT_EQ(run->tally().left(), 0);
    // The journal was cleared just before the second start, so this covers that start and both
    // later polls.
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ReadItems"), 0u);
    vl::model::ModelLazyFactory::getSyncLogModel()->clear();
    vl::model::ModelLazyFactory::getLocalEventLoggerModel()->clear();
}

// The kind of run travels as the first argument of the engine call. A live start sends "live",
// while stopSync() sends "sync" even when the run it follows was started live.
TEST_F(RunsTest, RunKindsReachTheEngine)
{
    const auto controller = BackupActionController::getInstance();
    vlBackupControl_QueueAnswer("vlBackup_StartSync", L"");
    controller->startLiveSync(QSharedPointer<vl::model::SyncStartModel>::create());
    controller->stopSync();
    EXPECT_EQ(journalArgument(callsOf("vlBackup_StartSync").at(0), 0), "live");
    EXPECT_EQ(journalArgument(callsOf("vlBackup_StopSync").at(0), 0), "sync");
}

TEST_F(RunsTest, OnlineGateReadsTheCapabilities)
{
    struct Case {
        const wchar_t* answer;
        bool supported;
    };
    // The gate opens only for a supportOnline child of a capabilities root whose text is exactly
    // 1. An attribute, a leading space, another root or an answer that does not parse keeps it
    // shut.
    const Case cases[] = {
        { L"<capabilities><supportOnline>1</supportOnline></capabilities>", true },
        { L"<capabilities supportOnline=\"1\"/>", false },
        { L"<capabilities><supportOnline>0</supportOnline></capabilities>", false },
        { L"<capabilities><supportOnline> 1</supportOnline></capabilities>", false },
        { L"", false },
        { L"not xml", false },
        { L"<other><supportOnline>1</supportOnline></other>", false },
    };
    const auto controller = BackupActionController::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.answer).toStdString());
        // Without this a start from an earlier case would be counted again in the later ones.
        vlBackupControl_ClearJournal();
        vlBackupControl_QueueAnswer("vlBackup_EngineCapabilities", c.answer);
        controller->startOnlineBackup();
        // No answer is queued for the start itself, so the count tells whether the gate let the
        // call through, not whether the engine accepted the run.
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_StartSync"), c.supported ? 1u : 0u);
    }
}

// Checks both directions of an estimate: the rules go out as a bare XML element without a
// declaration, and the size in the answering event lands in the options that were passed in.
TEST_F(RunsTest, SizeEstimateSendsTheSerialisedRules)
{
    const auto controller = BackupActionController::getInstance();
    auto options = QSharedPointer<vl::model::BackupOptionsModel>::create();
    options->removeAllSyncRules();
    controller->startSizeEstimator(options);
    // The element alone, indented as the writer does, closed on its own line.
    const QString request = journalArgument(callsOf("vlBackup_StartSizeEstimator").at(0), 0);
    EXPECT_EQ(request.trimmed(), "<syncRules/>");
    EXPECT_TRUE(request.endsWith("\n"));
    EXPECT_FALSE(request.contains("<?xml"));

    // The engine's own estimate ends first, so that its events cannot follow the scripted one.
    ASSERT_EQ(vlBackupControl_WaitForWork(120000), 1);
    // Takes the engine's own events out of the way. If they were still waiting, the poll below
    // could deliver them beside the scripted size.
    controller->slot_pollerTimer();
    vlBackupControl_QueueEvent(L"<event type=\"size_estimate\"><size>5000000000</size></event>");
    controller->slot_pollerTimer();
    // Five thousand million is more than the 4,294,967,295 that 32 bits can hold, so a narrowed
    // value would show here.
    EXPECT_EQ(options->getDeviceSizeEstimated(), 5000000000ull);
}

TEST_F(RunsTest, OnlineLoginStoresTheLoginBeforeTheCredentials)
{
    const auto controller = BackupActionController::getInstance();
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    // The controller calls below take no profile. The login is expected to end up in the one that
    // is open in this model, which the test keeps a pointer to.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(profile);
    controller->onlineLogin("me@example.com", "Secret1");
    controller->onlineCreateAccount("me@example.com", "Secret1", "0", "en_US");

    const auto journal = vl::engine::control::journal();
    // The names are gathered in one vector so that the two positions can be compared. std::find
    // gives the first call of each function, and both are asserted to exist before the comparison.
    std::vector<std::string> order;
    for (const auto& call : journal)
        order.push_back(call.function);
    const auto update = std::find(order.begin(), order.end(), "vlBackup_UpdateCurrentProfile");
    const auto credential = std::find(order.begin(), order.end(), "vlBackup_OnlineSetCredential");
    ASSERT_NE(update, order.end());
    ASSERT_NE(credential, order.end());
    EXPECT_LT(update, credential);
    EXPECT_EQ(profile->getOnlineLogin(), "me@example.com");
    const auto create = callsOf("vlBackup_OnlineCreateAccount").at(0);
    EXPECT_EQ(journalArgument(create, 0), "me@example.com");
    EXPECT_EQ(journalArgument(create, 2), "0");
    EXPECT_EQ(journalArgument(create, 3), "en_US");
    // The password was given to both controller calls, yet the journal's text must not show it.
    EXPECT_FALSE(QString::fromWCharArray(vlBackupControl_JournalText()).contains("Secret1"));
}

TEST_F(RunsTest, DesktopListsInNameOrderWithAvailability)
{
    // Switched on before the controller is asked for. A null instance ends the test at the
    // assertion instead of crashing further down.
    branding->desktop = true;
    const auto desktop = DesktopBackupActionController::getInstance();
    ASSERT_TRUE(desktop);
    for (const char* name : { "b", "A", "a" }) {
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(name);
        profile->setProfilePassword1("Pass1word");
        desktop->createProfile(profile);
    }
    // Four names come back in the order b, A, a, missing, but only the first three were created
    // above. The unknown one must be left out, which gives a list of three.
    vlBackupControl_QueueAnswer("vlBackupDesktop_ListProfiles",
        L"<profiles><name available=\"true\">b</name><name>A</name><name available=\"true\">a</name>"
        L"<name>missing</name></profiles>");
    QSignalSpy results(desktop.data(), &IActionController::signal_requestProcessed);
    QList<QSharedPointer<vl::model::ProfileModel>> profiles;
    desktop->listProfiles(profiles);
    ASSERT_EQ(profiles.size(), 3);
    // Order ignores case first, so b comes last, and A goes before a. A was listed without the
    // available attribute and therefore counts as unavailable.
    EXPECT_EQ(profiles[0]->getProfileName(), "A");
    EXPECT_FALSE(profiles[0]->isAvailable());
    EXPECT_EQ(profiles[1]->getProfileName(), "a");
    EXPECT_EQ(profiles[2]->getProfileName(), "b");
    EXPECT_TRUE(profiles[2]->isAvailable());
    EXPECT_EQ(results.count(), 1);

    vlBackupControl_ClearJournal();
    desktop->setProfileManagerDefaultProfile("a");
    // Setting the default profile stays within the application: the engine must not be called for
    // it.
    EXPECT_EQ(vlBackupControl_JournalSize(), 0u);

    vlBackupControl_QueueAnswer("vlBackupDesktop_MoveCurrentProfile", L"");
    EXPECT_TRUE(desktop->moveCurrentProfile(QDir("relative/folder")));
    // The relative folder has to be made absolute before it is sent. Both sides resolve it against
    // the same working directory.
    EXPECT_EQ(journalArgument(callsOf("vlBackupDesktop_MoveCurrentProfile").at(0), 0),
        QDir("relative/folder").absolutePath());
}

namespace {

class SizeEstimatorTest : public RunsTest
{
protected:
    // The base must run first: it resets the engine, which would undo an answer queued earlier,
    // and it creates the branding that is changed here.
    void SetUp() override
    {
        RunsTest::SetUp();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        // The install drive offers 100 MiB.
        vlBackupControl_QueueAnswer("vlBackup_GetLocalDrives",
            wide(QStringLiteral("<drives><drive name=\"K\" driveType=\"REMOVABLE\" capacity=\"200\" free=\"100\" "
                                "path=\"%1\"/></drives>")
                     .arg(dataFolder.path()))
                .c_str());
        // The drive's path in the queued answer is this same folder, so the install path lies on
        // drive K and takes its free space from there. The answer is queued first to be ready when
        // the drives are asked for.
        InstallPathSingleton::setInstallPath(dataFolder.path(), false);
    }
};

} // namespace

TEST_F(SizeEstimatorTest, TotalsFitAndExceedTheDrive)
{
    ASSERT_EQ(InstallPathSingleton::getFreeSpace(), "100");
    vl::model::SizeEstimatorModel model;
    QSignalSpy changed(&model, &vl::model::SizeEstimatorModel::signal_estimationChanged);
    QSignalSpy exceed(&model, &vl::model::SizeEstimatorModel::signal_estimationExceed);
    // An allowance of 30 MiB for what the other rules take, added to both figures of each estimate
    // that follows.
    model.setOthersEstimation(31457280, 31457280);
    auto rule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::FILE);
    model.addSyncRule(rule);
    // The rule's change signal starts its estimate. It must have been added to the model first,
    // and it has to be the running rule before figures are set.
    emit rule->signal_changed();
    ASSERT_EQ(model.getActualRunningEstimationSyncRule(), rule);

    // 73,400,320 plus the allowance of 31,457,280 makes exactly the 104,857,600 bytes that are
    // free. The second figure becomes 83,886,080.
    model.setEstimateSize(104857600 - 31457280, 52428800);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toULongLong(), 104857600u);
    EXPECT_EQ(changed.at(0).at(1).toULongLong(), 31457280u + 52428800u);
    // Exactly the free space fits, and the first figure always says so.
    ASSERT_EQ(exceed.count(), 1);
    EXPECT_FALSE(exceed.at(0).at(0).toBool());

    // One byte more gives 104,857,601, which no longer fits, so the verdict turns and is signalled
    // again.
    model.setEstimateSize(104857600 - 31457280 + 1, 0);
    ASSERT_EQ(exceed.count(), 2);
    EXPECT_TRUE(exceed.at(1).at(0).toBool());
    model.setEstimateSize(104857600, 0);
    // Still too large, so the verdict is the same and no third signal comes: after the first
    // figure only a change is reported.
    EXPECT_EQ(exceed.count(), 2);
}

TEST_F(SizeEstimatorTest, AnAbsurdFigureSaturatesAndExceeds)
{
    vl::model::SizeEstimatorModel model;
    QSignalSpy changed(&model, &vl::model::SizeEstimatorModel::signal_estimationChanged);
    QSignalSpy exceed(&model, &vl::model::SizeEstimatorModel::signal_estimationExceed);
    model.setOthersEstimation(31457280, 31457280);
    auto rule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::FILE);
    model.addSyncRule(rule);
    emit rule->signal_changed();

    // Added to the allowance, this figure would wrap round to a few bytes that fit.
    const quint64 absurd = std::numeric_limits<quint64>::max() - 1000;
    // A plain 64-bit sum with the allowance would come to 31,456,279, well below the free space.
    // The total must stop at the largest value instead and so exceed the drive.
    model.setEstimateSize(absurd, absurd);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(changed.at(0).at(1).toULongLong(), std::numeric_limits<quint64>::max());
    ASSERT_EQ(exceed.count(), 1);
    EXPECT_TRUE(exceed.at(0).at(0).toBool());

    const vl::model::SizePair sum
        = vl::model::operator+(vl::model::SizePair(std::numeric_limits<quint64>::max(), 5), vl::model::SizePair(1, 7));
    // Each half saturates by itself: the first stays at the maximum when 1 is added, while the
    // second is an ordinary 5 + 7 = 12.
    EXPECT_EQ(sum, vl::model::SizePair(std::numeric_limits<quint64>::max(), 12));
}

TEST_F(SizeEstimatorTest, ASecondWizardCountsOnlyItsOwnRules)
{
    vl::model::SizeEstimatorModel model;
    model.setOthersEstimation(1000, 1000);
    {
        // The first wizard's file options, estimated and then closed.
        auto first = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::FILE);
        model.addSyncRule(first);
        emit first->signal_changed();
        model.setEstimateSize(50000000, 40000000);
        // Ends the first estimate so that the second rule's can start at once. The block then
        // drops the test's own pointer to the first rule.
        model.setFinish(true);
    }
    auto second = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::FILE);
    model.addSyncRule(second);
    QSignalSpy changed(&model, &vl::model::SizeEstimatorModel::signal_estimationChanged);
    emit second->signal_changed();
    ASSERT_EQ(model.getActualRunningEstimationSyncRule(), second);
    model.setEstimateSize(300, 200);
    ASSERT_EQ(changed.count(), 1);
    // 1000 + 300 and 1000 + 200. Had the closed wizard's rule still been counted, its 50,000,000
    // and 40,000,000 would be in these sums.
    EXPECT_EQ(changed.at(0).at(0).toULongLong(), 1300u);
    EXPECT_EQ(changed.at(0).at(1).toULongLong(), 1200u);
    // The space in the searched text keeps the enclosing syncRules element from being counted as a
    // rule.
    EXPECT_EQ(model.getSyncRules().count(QStringLiteral("<syncRule ")), 1);
}

TEST_F(SizeEstimatorTest, AChangeDuringAnEstimateIsEstimatedNext)
{
    const auto sync = SyncActionController::getInstance();
    ASSERT_TRUE(sync);
    // This is the factory's shared model, unlike the local ones in the tests above.
    const auto model = vl::model::ModelLazyFactory::getSizeEstimatorModel();
    auto fileRule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::FILE);
    auto mailRule = QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::SyncRuleType::MAILER);
    model->addSyncRule(fileRule);
    model->addSyncRule(mailRule);
    QSignalSpy completed(model.data(), &vl::model::SizeEstimatorModel::signal_estimationCompleted);

    emit fileRule->signal_changed();
    EXPECT_TRUE(model->isInProgress());
    EXPECT_EQ(model->getActualRunningEstimationSyncRule(), fileRule);
    emit mailRule->signal_changed(); // waits for the file estimate
    EXPECT_EQ(model->getActualRunningEstimationSyncRule(), fileRule);

    // Finishing the file estimate starts the waiting mail estimate within the same call, as
    // nothing is polled in between. That gives two completions and leaves no running rule.
    model->setFinish(true);
    // The mail rule was estimated next; its estimate ends at once.
    EXPECT_EQ(completed.count(), 2);
    EXPECT_FALSE(model->isInProgress());
    EXPECT_FALSE(model->getActualRunningEstimationSyncRule());
}
