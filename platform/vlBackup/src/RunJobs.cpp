#include "Engine.h"

#include "RunJobs.h"

#include "BackupRun.h"
#include "DriveCopy.h"

#include "GuardedFile.h"

#include <QDateTime>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace vl::engine {

RunJobs& RunJobs::instance()
{
    static RunJobs jobs;
    return jobs;
}

namespace {

// The mark holds the run's start as an ISO date and time.
constexpr std::uint64_t kMarkBytes = 64;

std::filesystem::path runMark(const std::filesystem::path& dataFolder, const std::wstring& profile)
{
    return dataFolder / "runs" / (ProfileStore::folderName(profile) + ".running");
}

} // namespace

void RunJobs::markRunStarted(const std::filesystem::path& dataFolder, const std::wstring& profile)
{
    const auto mark = runMark(dataFolder, profile);
    std::error_code error;
    std::filesystem::create_directories(mark.parent_path(), error);
    // Written beside and renamed: a link or pipe at the mark's place is replaced, never written through.
    (void)guarded::write(mark, QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(), 0600);
}

std::filesystem::path RunJobs::unconfirmedRecord(const std::filesystem::path& dataFolder, const std::wstring& profile)
{
    return dataFolder / "unconfirmed" / (ProfileStore::folderName(profile) + ".copies");
}

void RunJobs::markRunEnded(const std::filesystem::path& dataFolder, const std::wstring& profile)
{
    // A run cut off at teardown did not end: its mark stays, and the next open says so.
    if (guarded::WriteGate::shut())
        return;
    // The mark itself goes, whatever stands there; a link is removed, not followed.
    ::unlink(runMark(dataFolder, profile).c_str());
}

std::wstring RunJobs::interruptedRunEvent(const std::filesystem::path& dataFolder, const std::wstring& profile)
{
    // A run, even one stopped, that has not ended yet keeps its mark.
    if (run.busy())
        return {};
    // Only a mark the engine could have written counts: a link, a pipe or a
    // large file at its place is not one, and is never waited on.
    const guarded::ReadResult mark = guarded::read(runMark(dataFolder, profile), kMarkBytes);
    if (!mark.ok())
        return {};
    const QDateTime started
        = QDateTime::fromString(QString::fromStdString(mark.bytes).trimmed(), Qt::ISODate);
    const QString when = started.isValid() ? started.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QStringLiteral("?");
    return L"<event type=\"sys_event\"><status>INTERRUPTED</status><uri>"
        + scripting::xmlEscape((QStringLiteral("The backup started on %1 was INTERRUPTED: the program stopped before "
                                               "the end of the run. The last backup shown is the one before it; the "
                                               "next backup copies what is missing.")
                                    .arg(when))
                                   .toStdWString())
        + L"</uri></event>";
}

void RunJobs::stopAll()
{
    // Live backup ends with them: no stopped pass takes up watching again.
    liveEnds = true;
    // All told first, so that their ends overlap.
    for (Worker* worker : { &run, &restore, &online, &estimate, &account, &logOff })
        worker->stop();
    for (Worker* worker : { &run, &restore, &online, &estimate, &account, &logOff })
        worker->stopAndJoin();
}

std::unique_lock<std::mutex> RunJobs::lockUnlessStopped(Worker& worker)
{
    // A job cut off at teardown never takes the lock: the state behind it is
    // the next engine's. Looked at again once held, the cut may come meanwhile.
    while (!worker.cutOff()) {
        std::unique_lock lock = Engine::instance().locked(std::try_to_lock);
        if (lock.owns_lock() && !worker.cutOff())
            return lock;
        if (lock.owns_lock() || !worker.pause(1))
            return {};
    }
    return {};
}

void RunJobs::reset()
{
    Worker::stall(0);
    stopAll();
    // A restore cut off above never says its end: no later pass may take it
    // for one going on.
    if (restoreMark.load() % 2 != 0)
        restoreMark += 1;
    drive::setPointHook(nullptr, nullptr);
    drive::setBatchFiles(0);
    drive::failNextFlush(0);
    drive::forgetUnconfirmed();
    run::forgetUnsteady();
    freeSpaceLimit = -1;
    itemDelayMs = 0;
    holdAfterItems = 0;
    liveIntervalMs = 1000;
    liveRun = false;
    stopAsked = false;
    liveEnds = false;
    liveFollowers = 0;
    onlineSupported = false;
    m_onlineControlled = false;
    // What jobs read under the state lock is reset under it too.
    const auto lock = Engine::instance().locked();
    runProfile.clear();
    deletions = std::make_shared<std::atomic_int>(0);
    session = 0;
    closingSession = 0;
    logOffAsked = false;
    onlineEmail.clear();
    onlineKey.clear();
}

void RunJobs::findOnlineService(bool available)
{
    if (!m_onlineControlled)
        onlineSupported = available;
}

void RunJobs::controlOnlineService(bool available)
{
    m_onlineControlled = true;
    onlineSupported = available;
}

bool RunJobs::waitIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (Worker* worker : { &run, &restore, &online, &estimate, &account, &logOff }) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!worker->waitIdle(int(std::max<long long>(0, left.count()))))
            return false;
    }
    return true;
}

void RunJobs::post(std::vector<std::wstring> events) { Engine::instance().script().queueEvents(std::move(events)); }

} // namespace vl::engine
