/*
 * Plays the backup engine's side from a script and checks which signals, results and engine calls
 * the controller makes of it. Most tests put spies on the controller's signals, queue event text
 * or a whole answer through the vlBackupControl functions, and then call the poll slot themselves.
 * The poll reads the text, and the controller turns it into typed results, signals of their own
 * kind or changes in the shared models. What is queued must be there before the poll, and spies
 * must exist before the signals they count. Tests that count engine calls share one journal, so
 * loops over cases empty it before each row.
 */
#include "engine/ActionControllerLazyFactory.h"
#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/EventLoggerModel.h"
#include "model/HostInfoModel.h"
#include "model/LoginProfileModel.h"
#include "model/ModelLazyFactory.h"

#include "BridgeFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace vl::core;
using vl::engine::control::callsOf;

namespace {

// Holds the controller for one test, so the tests can reach it directly and poll it at a moment
// they choose.
class BackupBridgeTest : public vl::test::BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        controller = BackupActionController::getInstance();
        // A fatal failure here makes the test framework skip the test body, so the tests use the
        // controller without checking it for null. TearDown still runs, and resetting a null
        // pointer there does nothing.
        ASSERT_TRUE(controller);
    }
    void TearDown() override
    {
        // Set-up order reversed: this reference to the controller is given up before the base
        // fixture takes down what it set up first.
        controller.reset();
        BridgeFixture::TearDown();
    }

    // One poll of the engine's queue after queueing `events`.
    void poll(const QString& events)
    {
        // An empty string queues nothing, so the poll then meets just what the engine already
        // holds. This is how a test makes an idle poll.
        if (!events.isEmpty())
            vlBackupControl_QueueEvent(events.toStdWString().c_str());
        // The slot is called directly rather than through a timer, so a short batch has been
        // dispatched when this returns and the spies can be read at once. A batch of more than 20
        // events is not finished by then and needs turns of the event loop.
        controller->slot_pollerTimer();
    }

    // Lists the first argument of each recorded signal_requestProcessed in the order of emission,
    // so one comparison checks the kinds, their number and their order. The enumerators are kept
    // as plain int, which the expected lists use too.
    static QList<int> requestTypes(const QSignalSpy& spy)
    {
        QList<int> types;
        for (const auto& arguments : spy)
            types.append(arguments.at(0).value<lastRequestType_t>());
        return types;
    }

    QSharedPointer<BackupActionController> controller;
};

} // namespace

// The mapping is a static function, so this test needs neither the fixture nor a controller.
// Different words may share one type, and a word outside the table must come back as
// REQUEST_UNKNOWN rather than fail.
TEST(BackupEventTypes, TypeWordsMapExactly)
{
    struct Case {
        const char* word;
        lastRequestType_t type;
    };
    // The last rows fix how strict the match is. "Options_File_Missing" is known with its capitals
    // while "Engine_Started" is not, so case counts, and "sync_end " with its trailing space is
    // unknown, so words are not trimmed.
    const Case cases[] = {
        { "engine_started", REQUEST_ENGINE_STARTED },
        { "cleanup_end", REQUEST_DELETE_PROFILE },
        { "sync_item", REQUEST_SYNC_RUN },
        { "unplugged_device", REQUEST_DEVICE_UNPLUGGED },
        { "replugged_device", REQUEST_DEVICE_REPLUGGED },
        { "wrong_password", REQUEST_WRONG_PASSWORD },
        { "engine_need_update", REQUEST_LOAD_PROFILE },
        { "size_estimate", REQUEST_SIZE_ESTIMATE },
        { "size_end", REQUEST_SIZE_END },
        { "online_set_credential_end_event", REQUEST_ONLINE_ACCOUNT },
        { "online_backup_error", REQUEST_ONLINE_BACKUP },
        { "fs_event", REQUEST_RESTORE },
        { "internet_connection_status", REQUEST_INTERNET_STATUS },
        { "profile_last_backup_date", REQUEST_BACKUP_SUMMARY },
        { "migration_end", REQUEST_MIGRATION_END },
        { "logoff_end_event", REQUEST_LOGOFF_END },
        { "Options_File_Missing", REQUEST_OPTIONS_FILE_MISSING },
        { "Engine_Started", REQUEST_UNKNOWN },
        { "", REQUEST_UNKNOWN },
        { "sync_end ", REQUEST_UNKNOWN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(BackupActionController::mapCallerToRequestType(QString::fromUtf8(c.word)), c.type);
    }
}

TEST_F(BackupBridgeTest, PollDispatchesEachEventInOrder)
{
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
    QSignalSpy migration(controller.data(), &BackupActionController::signal_migration);

    // Neither an engine with nothing to say nor an empty events element may produce a result.
    poll(QString());
    poll("<events />");
    EXPECT_EQ(results.count(), 0);

    // A queued answer stands in for the whole reply of the next vlBackup_GetEvents call. That lets
    // the test add a declaration, a literal backslash followed by "a", and a line break between
    // events, none of which may cost an event.
    vlBackupControl_QueueAnswer("vlBackup_GetEvents",
        L"<?xml version=\"1.0\"?><events>\\a<event type=\"migration_begin\"/>\n"
        L"  <event type=\"size_end\"/><event type=\"migration_end\"/></events>");
    controller->slot_pollerTimer();
    // The migration events come out through their own signal, with false for the begin and true
    // for the end, and leave no general result. Of the three events, size_end alone reaches the
    // results.
    ASSERT_EQ(migration.count(), 2);
    EXPECT_FALSE(migration.at(0).at(0).toBool());
    EXPECT_TRUE(migration.at(1).at(0).toBool());
    EXPECT_EQ(requestTypes(results), QList<int>{ REQUEST_SIZE_END });

    // The declaration is removed greedily: up to the last "?>", events between included.
    migration.clear();
    results.clear();
    // The last "?>" here closes the note, so the removal also takes the opening events tag and
    // migration_begin. Of three events two remain, size_end and migration_end, and they are still
    // read although their closing tag has lost its opening one.
    vlBackupControl_QueueAnswer("vlBackup_GetEvents",
        L"<?xml version=\"1.0\"?><events><event type=\"migration_begin\"/><?note x?>"
        L"<event type=\"size_end\"/><event type=\"migration_end\"/></events>");
    controller->slot_pollerTimer();
    ASSERT_EQ(migration.count(), 1);
    EXPECT_TRUE(migration.at(0).at(0).toBool());
    EXPECT_EQ(requestTypes(results), QList<int>{ REQUEST_SIZE_END });
}

// An error in place of events becomes a REQUEST_EVENT_QUEUE_ERROR result. The code in the answer,
// 3 or 4, is not passed on: both rows expect "0", so the criticity is what tells them apart.
TEST_F(BackupBridgeTest, PollErrorsAreReportedAndClearedUnlessFatal)
{
    struct Case {
        const wchar_t* answer;
        const char* criticity;
        size_t clears;
    };
    const Case cases[] = {
        { L"<error code=\"3\" criticity=\"MEDIUM\">queue busy</error>", "MEDIUM", 1 },
        { L"<error code=\"4\" criticity=\"FATAL\">engine gone</error>", "FATAL", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criticity);
        // Without this the FATAL row would also count the clearing done for the MEDIUM row, and
        // find 1 where it expects 0.
        vlBackupControl_ClearJournal();
        QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
        vlBackupControl_QueueAnswer("vlBackup_GetEvents", c.answer);
        controller->slot_pollerTimer();
        ASSERT_EQ(results.count(), 1);
        const auto result = results.at(0).at(1).value<RequestResult>();
        EXPECT_EQ(results.at(0).at(0).value<lastRequestType_t>(), REQUEST_EVENT_QUEUE_ERROR);
        EXPECT_EQ(result.getCode(), "0");
        EXPECT_EQ(result.getCriticity(), QString::fromUtf8(c.criticity));
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ClearLastError"), c.clears);
    }
}

// A long batch is handled in turns of the event loop: work posted meanwhile
// runs between them, and a poll asked for then takes the batch's next turn,
// never the engine's newer events ahead of it.
TEST_F(BackupBridgeTest, ALongBatchIsHandledInTurnsAndNothingNewerGoesAheadOfIt)
{
    // 45 events make turns of 20, 20 and 5, so the batch is still unfinished after the second
    // turn.
    QString batch;
    for (int i = 0; i < 45; ++i)
        batch += "<event type=\"migration_begin\"/>";
    QList<bool> heard;
    // Stays -1 if the posted work never runs, which no count of heard events can equal.
    int heardByPostedWork = -1;
    // Receiver of both the connection and the posted call. It is declared after the variables the
    // lambdas capture, so it is destroyed first and takes the connection with it before they go.
    QObject context;
    QObject::connect(controller.data(), &BackupActionController::signal_migration, &context, [&](bool isDone) {
        heard.append(isDone);
        // Posts the work once, at the first event. Without this test every event would post it
        // again and queue another migration_end.
        if (heard.size() != 1)
            return;
        // A queued call waits for the event loop, so it runs after the first turn has ended and
        // not in the middle of it.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                // The count is taken before the poll below, which itself handles more of the batch
                // and would raise it above 20.
                heardByPostedWork = int(heard.size());
                vlBackupControl_QueueEvent(L"<event type=\"migration_end\"/>");
                controller->slot_pollerTimer();
            },
            Qt::QueuedConnection);
    });
    poll(batch);
    EXPECT_EQ(heard.size(), 20);
    // The bound makes a batch that never ends fail the next check instead of looping for ever.
    for (int turn = 0; turn < 100 && controller->hasEventsToHandle(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(controller->hasEventsToHandle());
    EXPECT_EQ(heardByPostedWork, 20);
    EXPECT_EQ(heard.size(), 45);
    // With the batch done, this poll is free to fetch the migration_end queued long before. It
    // must be number 46 and the sole true, which shows that it did not overtake the batch.
    controller->slot_pollerTimer();
    ASSERT_EQ(heard.size(), 46);
    EXPECT_EQ(heard.count(true), 1);
    EXPECT_TRUE(heard.last());
}

// A message opened from the event loop while a long batch is handled runs
// a loop of its own, in which the poll timer goes on: the batch, and what
// the engine says after it, still reach the window under the message.
TEST_F(BackupBridgeTest, AMessageOpenedDuringALongBatchHoldsBackNoEvent)
{
    QString batch;
    for (int i = 0; i < 45; ++i)
        batch += "<event type=\"migration_begin\"/>";
    int heard = 0;
    // Set when the inner loop has ended, and so also the sign that lets the outer wait stop.
    int heardUnderTheMessage = -1;
    QObject context;
    QObject::connect(controller.data(), &BackupActionController::signal_migration, &context, [&](bool) {
        if (++heard != 1)
            return;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                vlBackupControl_QueueEvent(L"<event type=\"migration_end\"/>");
                // Plays the part of an open message: exec() does not return until something quits
                // it, and until then just the 1 ms timer and events already posted can move the
                // batch on.
                QEventLoop message;
                QTimer poller;
                QObject::connect(&poller, &QTimer::timeout, controller.data(), &BackupActionController::slot_pollerTimer);
                QObject::connect(controller.data(), &BackupActionController::signal_migration, &message,
                    [&message](bool isDone) {
                        // The migration_end was queued behind the batch, so hearing it means that
                        // all 45 events before it should have been heard too.
                        if (isDone)
                            message.quit();
                    });
                // Bounded so that the fault fails rather than hangs.
                QTimer::singleShot(30000, &message, &QEventLoop::quit);
                poller.start(1);
                message.exec();
                heardUnderTheMessage = heard;
            },
            Qt::QueuedConnection);
    });
    poll(batch);
    // The whole inner loop runs inside one of these calls. The limit of 100 therefore bounds the
    // wait for the posted work to begin, not the time the message stays open.
    for (int turn = 0; turn < 100 && heardUnderTheMessage < 0; ++turn)
        QCoreApplication::processEvents();
    // 45 events of the batch and the one queued under the message.
    EXPECT_EQ(heardUnderTheMessage, 46);
}

// Three events give two results, since an unknown type is passed over silently. The start event
// also fills the host model from its payload. Options_File_Missing carries no details, so the
// controller supplies the code, criticity and message itself.
TEST_F(BackupBridgeTest, FixedResultsOfTheDispatch)
{
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
    QSignalSpy started(controller.data(), &IActionController::signal_engineStarted);
    poll("<event type=\"engine_started\"><start><roots><dao type=\"FILE\"><local>L1</local></dao></roots>"
         "<host><property>HOST-9</property></host></start></event>"
         "<event type=\"Options_File_Missing\"/><event type=\"unknown_thing\"/>");

    EXPECT_EQ(requestTypes(results), (QList<int>{ REQUEST_ENGINE_STARTED, REQUEST_OPTIONS_FILE_MISSING }));
    EXPECT_FALSE(results.at(0).at(1).value<RequestResult>().isError());
    const auto missing = results.at(1).at(1).value<RequestResult>();
    EXPECT_TRUE(missing.isError());
    EXPECT_EQ(missing.getCode(), "38");
    EXPECT_EQ(missing.getCriticity(), "FATAL");
    EXPECT_EQ(missing.getMessage(), "QT_BCK_ERROR_LOADING_DLL");
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(vl::model::ModelLazyFactory::getHostInfoModel()->getCurrentHostId(), "HOST-9");
    EXPECT_EQ(vl::model::ModelLazyFactory::getHostInfoModel()->getLocalHostDao(), "L1");
}

TEST_F(BackupBridgeTest, LivePathReadsBackedUpItems)
{
    struct Case {
        const char* status;
        int itemSignals;
        int reinitSignals;
    };
    // The status decides how much is done. UPDATED and BACKEDUP read the item and refresh the
    // tree, MOVED refreshes the tree without reading, and DELETED does neither.
    const Case cases[] = { { "UPDATED", 1, 1 }, { "BACKEDUP", 1, 1 }, { "MOVED", 0, 1 }, { "DELETED", 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        vlBackupControl_ClearJournal();
        QSignalSpy item(controller.data(), &BackupActionController::signal_liveBackupItemSynced);
        QSignalSpy reinit(controller.data(), &IActionController::signal_reinitTree);
        poll(QString("<event type=\"sync_item\"><id>ITEM-7</id><status>%1</status></event>").arg(c.status));
        EXPECT_EQ(item.count(), c.itemSignals);
        EXPECT_EQ(reinit.count(), c.reinitSignals);
        const auto reads = callsOf("vlBackup_ReadItems");
        EXPECT_EQ(reads.size(), size_t(c.itemSignals));
        // MOVED and DELETED make no read, and a failed count above does not stop the test, so the
        // first entry may be missing.
        if (!reads.empty()) {
            EXPECT_TRUE(journalArgument(reads[0], 0).contains("<id>ITEM-7</id>"));
        }
    }
    QSignalSpy online(controller.data(), &BackupActionController::signal_processBackupOnlineCondition);
    poll("<event type=\"presync_begin\"/>");
    EXPECT_EQ(online.count(), 1);
}

TEST_F(BackupBridgeTest, HandlersOfDevicesInternetOnlineAndLogOff)
{
    QSignalSpy plugged(controller.data(), &BackupActionController::signal_devicePlugged);
    // Changes of state are signalled, not single events. The first replug follows no unplug and
    // the second unplug repeats the first, so four events give two signals. Despite the signal's
    // name, true means unplugged.
    poll("<event type=\"replugged_device\"/><event type=\"unplugged_device\"/><event type=\"unplugged_device\"/>"
         "<event type=\"replugged_device\"/>");
    ASSERT_EQ(plugged.count(), 2);
    EXPECT_TRUE(plugged.at(0).at(0).toBool());
    EXPECT_FALSE(plugged.at(1).at(0).toBool());

    QSignalSpy internet(controller.data(), &BackupActionController::signal_internetConnected);
    // The status is compared with case: "Active" is ignored and "active" is signalled.
    poll("<event type=\"internet_connection_status\"><internet status=\"Active\"/></event>"
         "<event type=\"internet_connection_status\"><internet status=\"active\"/></event>");
    EXPECT_EQ(internet.count(), 1);

    QSignalSpy errors(controller.data(), &BackupActionController::signal_processOnlineBackupError);
    QSignalSpy progress(controller.data(), &BackupActionController::signal_processOnlineBackup);
    // Codes 8 and 9 have reasons of their own. Of the unreadable code and the missing error
    // element, just one is signalled, with an empty reason, so four error events give three
    // signals.
    poll("<event type=\"online_backup_error\"><error><code>8</code></error></event>"
         "<event type=\"online_backup_error\"><error><code>9</code></error></event>"
         "<event type=\"online_backup_error\"><error><code>x</code></error></event>"
         "<event type=\"online_backup_error\"/><event type=\"online_backup_info\"/>");
    QStringList reasons;
    for (const auto& arguments : errors)
        reasons << arguments.at(0).toString();
    EXPECT_EQ(reasons, (QStringList{ "ACCOUNT_EXPIRED", "ACCOUNT_FULL", "" }));
    EXPECT_EQ(progress.count(), 1);

    QSignalSpy loggedOff(controller.data(), &BackupActionController::signal_loggedOff);
    poll("<event type=\"logoff_begin_event\"/>");
    EXPECT_TRUE(controller->isLoggingOff());
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    vlBackupControl_ClearJournal();
    // Between the two log-off events a save must not reach the engine, even when asked for
    // outright.
    controller->saveOptions(profile, true);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), 0u);
    poll("<event type=\"logoff_end_event\"/>");
    EXPECT_FALSE(controller->isLoggingOff());
    EXPECT_EQ(loggedOff.count(), 1);
}

// The unplugged message runs an event loop of its own, in which the poll timer
// goes on: said inside a poll, it held back every later poll, and the run
// panel under the message never heard the end of the run.
TEST_F(BackupBridgeTest, AnUnpluggedDriveIsSaidOnceThePollIsOverSoThatLaterPollsRun)
{
    QSignalSpy internet(controller.data(), &BackupActionController::signal_internetConnected);
    int laterPollsHeard = -1;
    QObject::connect(controller.data(), &BackupActionController::signal_devicePlugged, controller.data(),
        [this, &internet, &laterPollsHeard](bool isUnplugged) {
            if (!isUnplugged)
                return;
            // Polls again from within the handler. If the signal came while the outer poll still
            // counted as running, this inner poll would be turned away and the count would stay 0.
            poll("<event type=\"internet_connection_status\"><internet status=\"active\"/></event>");
            laterPollsHeard = int(internet.count());
        });
    poll("<event type=\"unplugged_device\"/>");
    EXPECT_EQ(laterPollsHeard, 1);
}

TEST_F(BackupBridgeTest, RestoreEndsWithItsFailureFlag)
{
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
    // The missed file marks the first restore as failed, and the next copy_begin wipes that mark,
    // so the second ends well. File and progress events give no result of their own: six events,
    // two results.
    poll("<event type=\"copy_begin\"/><event type=\"fs_event\"><status>NOT_COPIED</status></event>"
         "<event type=\"copy_end\"/><event type=\"copy_begin\"/><event type=\"copy_info\"/>"
         "<event type=\"copy_end\"/>");
    ASSERT_EQ(requestTypes(results), (QList<int>{ REQUEST_RESTORE, REQUEST_RESTORE }));
    EXPECT_TRUE(results.at(0).at(1).value<RequestResult>().isError());
    EXPECT_FALSE(results.at(1).at(1).value<RequestResult>().isError());
}

// The end of a restore that missed files tells whether any file came back,
// so the person is not told of "some" files when none were restored.
TEST_F(BackupBridgeTest, RestoreFailureSaysWhetherAnyFileCameBack)
{
    const QString failed = QStringLiteral("<event type=\"fs_event\"><uri>/a</uri><status>NOT_COPIED</status></event>");
    const QString copied = QStringLiteral("<event type=\"fs_event\"><uri>/b</uri><status>COPIED</status></event>");
    struct Case {
        const char* name;
        QString files;
        const char* message;
    };
    // The order of the rows matters, because one controller serves them all. The last row follows
    // a restore that copied a file, and would get "NOT_COPIED" if that count outlived its restore.
    const Case cases[] = {
        { "none came back", failed + failed, "NONE_COPIED" },
        { "one came back", failed + copied, "NOT_COPIED" },
        // The files of an earlier restore do not count.
        { "none came back after a restore that brought one", failed, "NONE_COPIED" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
        poll(QStringLiteral("<event type=\"copy_begin\"/>%1<event type=\"copy_end\"/>").arg(c.files));
        ASSERT_EQ(requestTypes(results), (QList<int>{ REQUEST_RESTORE }));
        EXPECT_EQ(results.at(0).at(1).value<RequestResult>().getMessage(), QLatin1String(c.message));
    }
}

TEST_F(BackupBridgeTest, RestoreFailureIsDecidedByTheEventsOwnWords)
{
    struct Case {
        const char* name;
        const char* fileEvent;
        bool failed;
    };
    // A search of the whole event text would go wrong on these names: "copy_begin" in a uri would
    // look like a new restore and wipe the failure, and "NOT_COPIED" in a file name would fail a
    // good one. FILE_NOT_FOUND counts as a failure as well.
    const Case cases[] = {
        { "failed file named after the start word",
            "<event type=\"fs_event\"><uri>/home/u/copy_begin notes.txt</uri><status>NOT_COPIED</status></event>",
            true },
        { "missing file named after the start word",
            "<event type=\"fs_event\"><uri>copy_begin</uri><status>FILE_NOT_FOUND</status></event>", true },
        { "copied file named after a failure word",
            "<event type=\"fs_event\"><uri>/home/u/NOT_COPIED.txt</uri><status>COPIED</status></event>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
        poll(QStringLiteral("<event type=\"copy_begin\"/>%1<event type=\"copy_end\"/>").arg(c.fileEvent));
        ASSERT_EQ(requestTypes(results), (QList<int>{ REQUEST_RESTORE }));
        EXPECT_EQ(results.at(0).at(1).value<RequestResult>().isError(), c.failed);
    }
}

TEST_F(BackupBridgeTest, ProfileStoreRoundTripThroughTheBridge)
{
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
    auto created = QSharedPointer<vl::model::BackupProfileModel>::create();
    created->setProfileName("Home");
    created->setProfilePassword1("Secret1");
    created->setProfileHint("hint");
    controller->createProfile(created);
    // The same name a second time must be refused with an error result, leaving one profile in the
    // list below.
    controller->createProfile(created);
    ASSERT_EQ(results.count(), 2);
    EXPECT_FALSE(results.at(0).at(1).value<RequestResult>().isError());
    const auto existing = results.at(1).at(1).value<RequestResult>();
    EXPECT_EQ(existing.getCode(), "65719");
    EXPECT_EQ(existing.getMessage(), "Profile already exist");

    QList<QSharedPointer<vl::model::ProfileModel>> profiles;
    controller->listProfiles(profiles);
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0]->getProfileName(), "Home");
    EXPECT_EQ(requestTypes(results).last(), REQUEST_LIST_PROFILES);

    // Opening: the outcome arrives as an event.
    auto login = QSharedPointer<vl::model::BackupProfileModel>::create();
    login->setProfileName("Home");
    // The login model has to be in place before opening, because the engine's answer is written
    // into it. It starts with a name alone, so the hint checked below can come from nowhere but
    // the store.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(login);
    results.clear();
    // True means that the request was taken, not that the password was right: the wrong one
    // returns true too. The verdict is read by the poll that follows.
    ASSERT_TRUE(controller->setCurrentProfile("Home", "wrong"));
    controller->slot_pollerTimer();
    ASSERT_TRUE(controller->setCurrentProfile("Home", "Secret1"));
    controller->slot_pollerTimer();
    EXPECT_EQ(requestTypes(results), (QList<int>{ REQUEST_WRONG_PASSWORD, REQUEST_LOAD_PROFILE }));
    EXPECT_EQ(login->getProfileHint(), "hint");

    // Storing keeps what the engine holds.
    login->getOptionModel()->setSetupDone(true);
    QSignalSpy reinit(controller.data(), &IActionController::signal_reinitTree);
    // The second argument decides whether the tree is refreshed after the save: true adds one
    // signal, false leaves the count at 1.
    controller->saveOptions(login, true);
    EXPECT_EQ(reinit.count(), 1);
    controller->saveOptions(login, false);
    EXPECT_EQ(reinit.count(), 1);
    EXPECT_FALSE(controller->isConfigFound(dataFolder.path() + "/nothing-here"));
}

TEST_F(BackupBridgeTest, PasswordChangeGoesThroughTheReopening)
{
    auto created = QSharedPointer<vl::model::BackupProfileModel>::create();
    created->setProfileName("Work");
    created->setProfilePassword1("OldPass1");
    controller->createProfile(created);

    auto login = QSharedPointer<vl::model::BackupProfileModel>::create();
    login->setProfileName("Work");
    // changeProfilePassword takes no arguments and works from this shared model, so the old
    // password, the new one and the hint must be set on it before the call.
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(login);
    QSignalSpy change(controller.data(), &IActionController::signal_pwdChangeResult);
    QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);

    login->setProfilePasswordOld("bad");
    ASSERT_TRUE(controller->changeProfilePassword());
    controller->slot_pollerTimer();
    ASSERT_EQ(change.count(), 1);
    EXPECT_EQ(change.at(0).at(0).toString(), "WRONG_PWD");

    login->setProfilePasswordOld("OldPass1");
    login->setProfilePassword1("NewPass2");
    login->setProfileHintNew("new hint");
    ASSERT_TRUE(controller->changeProfilePassword());
    controller->slot_pollerTimer();
    ASSERT_EQ(change.count(), 2);
    // An empty string means success. The new hint then replaces the model's current one.
    EXPECT_EQ(change.at(1).at(0).toString(), "");
    EXPECT_EQ(login->getProfileHint(), "new hint");
    EXPECT_TRUE(results.isEmpty()); // the reopenings report no open result of their own

    // An ordinary opening proves two things: the engine now accepts the new password, and opening
    // results are reported again once the change is over.
    ASSERT_TRUE(controller->setCurrentProfile("Work", "NewPass2"));
    controller->slot_pollerTimer();
    EXPECT_EQ(requestTypes(results), QList<int>{ REQUEST_LOAD_PROFILE });
}

TEST_F(BackupBridgeTest, StopSavesOnlyAProfileWhoseSetupIsDone)
{
    controller->setupEngine();
    EXPECT_TRUE(controller->isPollerRunning());
    // No profile with its setup done is in the login model yet, so this stop ends the poller and
    // the engine without storing anything.
    controller->stopEngine();
    EXPECT_FALSE(controller->isPollerRunning());
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), 0u);
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_Stop"), 1u);

    auto login = QSharedPointer<vl::model::BackupProfileModel>::create();
    login->getOptionModel()->setSetupDone(true);
    vl::model::ModelLazyFactory::getLoginProfileModel()->setProfile(login);
    // The journal was not cleared in between, so the single update counted below belongs to this
    // second stop.
    controller->stopEngine();
    EXPECT_EQ(vlBackupControl_CallCount("vlBackup_UpdateCurrentProfile"), 1u);
}

TEST_F(BackupBridgeTest, EngineStartErrorIsReportedAtOnce)
{
    struct Case {
        const char* name;
        const wchar_t* lastError;
        const char* code;
        const char* message;
    };
    // An error element supplies its own code. Plain words have none, so they get code "1" and
    // become the message whole. A null message means that the row does not check it.
    const Case cases[] = {
        { "error form", L"<error code=\"7\" criticity=\"FATAL\">cannot start</error>", "7", nullptr },
        { "plain words", L"engine folder is read-only", "1", "engine folder is read-only" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vlBackupControl_ClearJournal();
        QSignalSpy results(controller.data(), &IActionController::signal_requestProcessed);
        // The empty answer is what makes the start fail, and the last error tells why. Both must
        // be set before startEngine, which reports the failure without waiting for a poll.
        vlBackupControl_QueueAnswer("vlBackup_Start", L"");
        vlBackupControl_SetLastError(c.lastError);
        controller->startEngine(dataFolder.path());
        ASSERT_EQ(results.count(), 1);
        EXPECT_EQ(results.at(0).at(0).value<lastRequestType_t>(), REQUEST_ENGINE_STARTED);
        const auto result = results.at(0).at(1).value<RequestResult>();
        EXPECT_TRUE(result.isError());
        EXPECT_EQ(result.getCode(), c.code);
        if (c.message) {
            EXPECT_EQ(result.getMessage(), c.message);
        }
        EXPECT_EQ(vlBackupControl_CallCount("vlBackup_ClearLastError"), 1u);
    }
}
