#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/LoadTracked.h"
#include "ArkelioModel/Utility/DateTime.h"

#include <boost/serialization/version.hpp>

#include <string>
#include <vector>

namespace ArkelioNative {

// Values chosen by the service; display texts through GetStatusText.
enum BackupRunningStatus : int { Starting = 0, Running = 1, Suspending = 2, Completed = 3, Aborted = 4 };

enum BackupMode : int { BackupModeWholeDisk = 0, BackupModeHomeFolders = 1, BackupModeSingleFolder = 2, BackupModeCustom = 3 };

namespace Model {

enum ScheduleMode : int { ScheduleModeNone = 0, ScheduleModeHourly = 1, ScheduleModeDaily = 2, ScheduleModeWeekly = 3 };

// The service's result code of a failed file; its meaning belongs to the service.
enum ResultCode : int { ResultCodeNone = 0 };

// When the service runs backups (class version 0); copied unchanged to and
// from the host's 32-byte record.
struct ARKELIO_API SchedulingInfo
{
    ScheduleMode scheduleMode = ScheduleModeNone;
    int startHour = 2;
    int startMinute = 0;
    int startSecond = 0;
    int startDayOfTheWeek = 0;
    int startDayOfTheMonth = 0;
    int hoursToRunBackup = -1;
    int minutesToRunBackup = -1;

    bool operator==(const SchedulingInfo& o) const;
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

struct ARKELIO_API BackupStatistics1
{
    Utility::DateTime dateBackupSessionStart;
    Utility::DateTime dateCrawlingLastFinished;
    Utility::DateTime dateCrawlingLastStarted;
    Utility::DateTime dateBackupStopped;
    long long numSegmentsPhysicallySent = 0;
    long long numSegmentsAlreadyHaveit = 0;
    long long numFilesAlreadyHaveit = 0;
    long long numFilesActuallyTransferred = 0;
    long long numFilesFailed = 0;
    long long numFilesSuccess = 0;
    long long numSegmentsFailed = 0;
    long long numFilesTransferredAtBeginningOfSession = 0;

    bool operator==(const BackupStatistics1& o) const;
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

struct ARKELIO_API BackupStatusStatistics2Static
{
    long long numFilesBackedUp = 0;
    long long numFilesEverBackedUp = 0;
    long long numFiles = 0;
    double currentBytesPerSecIntraTransfer = 0;
    double currentBytesPerSec = 0;
    std::string timeToFinishString;
    std::vector<std::string> backupFolders;
    std::vector<std::string> excludeFolders;
    long long bytesBackedUp = 0;
    long long bytesToBackup = 0;

    bool operator==(const BackupStatusStatistics2Static& o) const;
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

// One failed file.
struct ARKELIO_API FileBackupStatus
{
    std::string filename;
    long long fileSize = 0;
    Utility::DateTime lastFailedAttempt;
    int numOfFailures = 0;
    ResultCode resultCode = ResultCodeNone;

    bool operator==(const FileBackupStatus& o) const;
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

// One backup cycle with its statistics and failed files.
struct ARKELIO_API BackupCycle : public LoadTracked<BackupCycle>
{
    Utility::DateTime timeBegun;
    Utility::DateTime TimeCompleted;
    BackupRunningStatus Status = Starting;
    BackupStatistics1 StatisticsAtCompletion;
    BackupStatusStatistics2Static RunningStatisticsAtCompletion;
    std::vector<FileBackupStatus> ReportedFailures;

    bool operator==(const BackupCycle& o) const;
    // The display text of a status (interface texts 31 to 35); empty outside 0 to 4.
    static std::string GetStatusText(BackupRunningStatus status);

    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

} // namespace Model
} // namespace ArkelioNative

namespace QuibFiles {
class CFileBase;
}

namespace ArkelioNative {
// Writes the cycle's XML text (root "ABackupCycle", no trailing NUL) with one Write.
ARKELIO_API void BackupCycleSerialize(QuibFiles::CFileBase& file, const Model::BackupCycle& cycle);
// Reads a cycle from `length` bytes of XML text into `cycle`. A damaged text
// throws Boost's archive exception and leaves `cycle` as it was.
ARKELIO_API void BackupCycleDeSerialize(const char* buffer, long long length, Model::BackupCycle& cycle);
} // namespace ArkelioNative

BOOST_CLASS_VERSION(ArkelioNative::Model::SchedulingInfo, 0)
BOOST_CLASS_VERSION(ArkelioNative::Model::BackupStatistics1, 0)
BOOST_CLASS_VERSION(ArkelioNative::Model::BackupStatusStatistics2Static, 0)
BOOST_CLASS_VERSION(ArkelioNative::Model::FileBackupStatus, 0)
BOOST_CLASS_VERSION(ArkelioNative::Model::BackupCycle, 0)
