// The control interface's part for runs, estimates and the online service
// (vlBackupControl.h).

#include "vlBackupControl.h"

#include "Engine.h"

#include "BackupRun.h"
#include "DriveCopy.h"
#include "OnlineAccounts.h"
#include "RunJobs.h"

#include <algorithm>

using namespace vl::engine;

extern "C" {

// Every negative count is stored as -1, while 0 stays a limit of 0. A local run copies the value
// into its plan when it is asked for, so a change does not reach one already started.
void vlBackupControl_SetDriveFreeSpace(long long bytes) { RunJobs::instance().freeSpaceLimit = bytes < 0 ? -1 : bytes; }

void vlBackupControl_SetItemDelay(int milliseconds) { RunJobs::instance().itemDelayMs = std::max(0, milliseconds); }

void vlBackupControl_HoldAfterItems(int items) { RunJobs::instance().holdAfterItems = std::max(0, items); }

void vlBackupControl_SetCopyPointHook(void (*hook)(const char* point, void* user), void* user)
{
    drive::setPointHook(hook, user);
}

void vlBackupControl_SetCopyBatch(int files) { drive::setBatchFiles(std::size_t(std::max(0, files))); }

void vlBackupControl_FailNextFlush(int error) { drive::failNextFlush(std::max(0, error)); }

void vlBackupControl_SetDriveStall(int milliseconds) { Worker::stall(milliseconds); }

// Zero or less becomes 1, the same floor startLocalRun applies when it fills the plan.
void vlBackupControl_SetLiveInterval(int milliseconds)
{
    RunJobs::instance().liveIntervalMs = std::max(1, milliseconds);
}

// A negative step counts as 0, so this call never turns the clock back.
void vlBackupControl_AdvanceClock(long long milliseconds)
{
    run::advanceClock(std::chrono::milliseconds(std::max(0LL, milliseconds)));
}

void vlBackupControl_SetOnlineSupported(int supported) { RunJobs::instance().controlOnlineService(supported != 0); }

int vlBackupControl_SetOnlineAccount(const wchar_t* email, long long quotaBytes, int expired)
{
    Engine& engine = Engine::instance();
    // Held from the lookup to the save, so that a sign-in storing its token under the state lock
    // is not overwritten by an older copy of the account.
    auto lock = engine.locked();
    const online::OnlineAccounts accounts(engine.dataFolder());
    auto account = accounts.find(QString::fromStdWString(vl::scripting::wide(email)));
    if (!account)
        return 0;
    account->quota = quotaBytes < 0 ? -1 : quotaBytes;
    // An online run reads this and the quota at its turn, so one still waiting sees the new
    // values.
    account->expired = expired != 0;
    return accounts.save(*account) ? 1 : 0;
}

int vlBackupControl_EndOnlineSignIns(const wchar_t* email)
{
    Engine& engine = Engine::instance();
    auto lock = engine.locked();
    const online::OnlineAccounts accounts(engine.dataFolder());
    auto account = accounts.find(QString::fromStdWString(vl::scripting::wide(email)));
    if (!account)
        return 0;
    // The session's token in RunJobs stays as it is; the next online run checks it against the
    // account at its turn.
    account->signIns.clear();
    return accounts.save(*account) ? 1 : 0;
}

int vlBackupControl_WaitForWork(int timeoutMs) { return RunJobs::instance().waitIdle(timeoutMs) ? 1 : 0; }

} // extern "C"
