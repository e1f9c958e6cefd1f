#pragma once

#include "ArkelioModel/Framework/SignalEvent.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <list>
#include <memory>

namespace ArkelioNative::Model {

// The backup cycles, newest first; always holds at least one.
class BackupLog
{
public:
    BackupLog();

    std::shared_ptr<BackupCycle> InsertCycle();
    std::shared_ptr<BackupCycle> GetCurrentBackup() const { return cycles.front(); }
    std::size_t CycleCount() const { return cycles.size(); }
    Utility::DateTime GetCreationTime() const { return creationTime; }

    Solvik::SignalEvent0 changed; // nothing raises it

private:
    std::list<std::shared_ptr<BackupCycle>> cycles;
    Utility::DateTime creationTime;
};

} // namespace ArkelioNative::Model
