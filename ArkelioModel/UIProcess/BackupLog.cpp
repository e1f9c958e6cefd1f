/*
 * Starts the log with one cycle, because GetCurrentBackup calls front(), which is undefined on an
 * empty list.
 */
#include "ArkelioModel/UIProcess/BackupLog.h"

namespace ArkelioNative::Model {

BackupLog::BackupLog()
{
    InsertCycle();
    creationTime = Utility::DateTime::Now();
}

std::shared_ptr<BackupCycle> BackupLog::InsertCycle()
{
    auto cycle = std::make_shared<BackupCycle>();
    cycle->Status = Starting;
    cycles.push_front(cycle);
    return cycle;
}

} // namespace ArkelioNative::Model
