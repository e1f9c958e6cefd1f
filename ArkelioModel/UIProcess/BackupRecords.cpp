/*
 * Turns the backup records into XML and back, compares them and supplies the display text of a
 * status. Each record has one serialize template that serves both directions, so writing and
 * reading follow the same field order. A cycle is the outermost record: serializing or comparing
 * it descends into its statistics and its failed files. The two free functions at the end move a
 * whole cycle through a file or a memory buffer under one root name.
 */
#include "ArkelioModel/UIProcess/BackupRecords.h"

#include "ArkelioModel/UIProcess/ArchiveInstantiation.h"
#include "ArkelioModel/UIProcess/SerializeUtility.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <tuple>

// XML archives need a name for each value, and #field takes it from the member's spelling.
// Renaming a member therefore changes the text and breaks the match with cycles already written.
#define NVP(field) boost::serialization::make_nvp(#field, field)

namespace ArkelioNative::Model {

template <class Archive>
void SchedulingInfo::serialize(Archive& ar, unsigned int)
{
    // The order of this chain is the order in the archive. Moving, adding or removing a field
    // changes the format for both directions.
    ar& NVP(scheduleMode) & NVP(startHour) & NVP(startMinute) & NVP(startSecond) & NVP(startDayOfTheWeek)
        & NVP(startDayOfTheMonth) & NVP(hoursToRunBackup) & NVP(minutesToRunBackup);
}

template <class Archive>
void BackupStatistics1::serialize(Archive& ar, unsigned int)
{
    ar& NVP(dateBackupSessionStart) & NVP(dateCrawlingLastFinished) & NVP(dateCrawlingLastStarted)
        & NVP(dateBackupStopped) & NVP(numSegmentsPhysicallySent) & NVP(numSegmentsAlreadyHaveit)
        & NVP(numFilesAlreadyHaveit) & NVP(numFilesActuallyTransferred) & NVP(numFilesFailed) & NVP(numFilesSuccess)
        & NVP(numSegmentsFailed) & NVP(numFilesTransferredAtBeginningOfSession);
}

template <class Archive>
void BackupStatusStatistics2Static::serialize(Archive& ar, unsigned int)
{
    ar& NVP(numFilesBackedUp) & NVP(numFilesEverBackedUp) & NVP(numFiles) & NVP(currentBytesPerSecIntraTransfer)
        & NVP(currentBytesPerSec) & NVP(timeToFinishString) & NVP(backupFolders) & NVP(excludeFolders)
        & NVP(bytesBackedUp) & NVP(bytesToBackup);
}

template <class Archive>
void FileBackupStatus::serialize(Archive& ar, unsigned int)
{
    ar& NVP(filename) & NVP(fileSize) & NVP(lastFailedAttempt) & NVP(numOfFailures) & NVP(resultCode);
}

template <class Archive>
void BackupCycle::serialize(Archive& ar, unsigned int)
{
    // The nested records and the vector of failures are written through their own serialize
    // functions. The mixed capitals of the names are part of the format.
    ar& NVP(timeBegun) & NVP(TimeCompleted) & NVP(Status) & NVP(StatisticsAtCompletion)
        & NVP(RunningStatisticsAtCompletion) & NVP(ReportedFailures);
}

// The template bodies are visible only in this source file, so the archive versions that other
// files link against have to be instantiated here. A new record needs its own line.
ARKELIO_INSTANTIATE_SERIALIZE(SchedulingInfo)
ARKELIO_INSTANTIATE_SERIALIZE(BackupStatistics1)
ARKELIO_INSTANTIATE_SERIALIZE(BackupStatusStatistics2Static)
ARKELIO_INSTANTIATE_SERIALIZE(FileBackupStatus)
ARKELIO_INSTANTIATE_SERIALIZE(BackupCycle)

bool SchedulingInfo::operator==(const SchedulingInfo& o) const
{
    // Both ties hold references, so nothing is copied, and the comparison stops at the first
    // difference. A new field must be added to both lists, at the same place.
    return std::tie(scheduleMode, startHour, startMinute, startSecond, startDayOfTheWeek, startDayOfTheMonth,
                    hoursToRunBackup, minutesToRunBackup)
           == std::tie(o.scheduleMode, o.startHour, o.startMinute, o.startSecond, o.startDayOfTheWeek,
                       o.startDayOfTheMonth, o.hoursToRunBackup, o.minutesToRunBackup);
}

bool BackupStatistics1::operator==(const BackupStatistics1& o) const
{
    // Many neighbours share a type, so two fields swapped on one side would still compile and
    // compare the wrong pairs.
    return std::tie(dateBackupSessionStart, dateCrawlingLastFinished, dateCrawlingLastStarted, dateBackupStopped,
                    numSegmentsPhysicallySent, numSegmentsAlreadyHaveit, numFilesAlreadyHaveit,
                    numFilesActuallyTransferred, numFilesFailed, numFilesSuccess, numSegmentsFailed,
                    numFilesTransferredAtBeginningOfSession)
           == std::tie(o.dateBackupSessionStart, o.dateCrawlingLastFinished, o.dateCrawlingLastStarted,
                       o.dateBackupStopped, o.numSegmentsPhysicallySent, o.numSegmentsAlreadyHaveit,
                       o.numFilesAlreadyHaveit, o.numFilesActuallyTransferred, o.numFilesFailed, o.numFilesSuccess,
                       o.numSegmentsFailed, o.numFilesTransferredAtBeginningOfSession);
}

bool BackupStatusStatistics2Static::operator==(const BackupStatusStatistics2Static& o) const
{
    // The two rates are doubles and are compared exactly: a tiny rounding difference makes the
    // records unequal, and a NaN makes a record unequal even to itself. Folder lists must match in
    // order as well as in content.
    return std::tie(numFilesBackedUp, numFilesEverBackedUp, numFiles, currentBytesPerSecIntraTransfer,
                    currentBytesPerSec, timeToFinishString, backupFolders, excludeFolders, bytesBackedUp, bytesToBackup)
           == std::tie(o.numFilesBackedUp, o.numFilesEverBackedUp, o.numFiles, o.currentBytesPerSecIntraTransfer,
                       o.currentBytesPerSec, o.timeToFinishString, o.backupFolders, o.excludeFolders,
                       o.bytesBackedUp, o.bytesToBackup);
}

bool FileBackupStatus::operator==(const FileBackupStatus& o) const
{
    return std::tie(filename, fileSize, lastFailedAttempt, numOfFailures, resultCode)
           == std::tie(o.filename, o.fileSize, o.lastFailedAttempt, o.numOfFailures, o.resultCode);
}

bool BackupCycle::operator==(const BackupCycle& o) const
{
    // The failures are compared by number and then one by one, so the same files in another order
    // make the cycles differ.
    return std::tie(timeBegun, TimeCompleted, Status, StatisticsAtCompletion, RunningStatisticsAtCompletion,
                    ReportedFailures)
           == std::tie(o.timeBegun, o.TimeCompleted, o.Status, o.StatisticsAtCompletion,
                       o.RunningStatisticsAtCompletion, o.ReportedFailures);
}

std::string BackupCycle::GetStatusText(BackupRunningStatus status)
{
    // All five texts are fetched on each call, before the status is looked at. Their order must
    // follow the enum values: Completed is 3 and picks resource 34.
    const std::string texts[] = {
        UIResourcesManager::GetResource(31), UIResourcesManager::GetResource(32), UIResourcesManager::GetResource(33),
        UIResourcesManager::GetResource(34), UIResourcesManager::GetResource(35)};
    const int index = static_cast<int>(status);
    // The enum is a plain int underneath and can hold other numbers, so the index is checked
    // before the array is read: 5 or -1 gives an empty string.
    return index >= 0 && index < 5 ? texts[index] : std::string();
}

} // namespace ArkelioNative::Model

namespace ArkelioNative {

void BackupCycleSerialize(QuibFiles::CFileBase& file, const Model::BackupCycle& cycle)
{
    // The root name must stay the same as the one BackupCycleDeSerialize asks for.
    SerializeUtility::SerializeXML(file, cycle, "ABackupCycle");
}

void BackupCycleDeSerialize(const char* buffer, long long length, Model::BackupCycle& cycle)
{
    // The memory file takes a pointer that is not const, hence the cast. It is given the caller's
    // buffer, which must stay valid until the load is done.
    QuibFiles::CMemoryFile memory(const_cast<char*>(buffer), length);
    std::unique_ptr<Model::BackupCycle> loaded = SerializeUtility::DeSerializeXMLBuffer<Model::BackupCycle>(
        "ABackupCycle", memory);
    // The load fills a separate object, and this copy is reached only when it did not throw; that
    // is what keeps the caller's cycle unchanged on a damaged text.
    cycle = *loaded;
}

} // namespace ArkelioNative
