#pragma once

// A backup run ("sync") or live run ("live") on a worker thread: finds the
// selected files that are new or changed since their copy on the drive,
// copies them and reports "presync_info", "presync_end", "sync_begin", one
// "sync_item" per copied (or failed) file (a copy's once it is durable on the
// drive, with its batch), and per chosen folder or file that
// is not on this computer or could not be read (status "ERROR", with a
// "sys_event" that says why), and "sync_end" ("COMPLETE" or "INTERRUPTED").
// After a complete pass `completed` gets the figures of what the drive then
// holds for the profile; a folder of copies they could not read is named in a
// "sys_event" before them. A file an engine is writing (a restore's, on its
// way in) is no file of the person's and is left out. A live run then looks again every interval, reports
// each file it copies as a "sync_item" carrying the copy's item id and gives
// `completed` the figures again, until it is stopped. A file that fails is
// said once per run, and again only when the file changes.

#include "FileCrypto.h"
#include "GuardedFolder.h"
#include "Selection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::engine {
class Worker;
}

namespace vl::engine::run {

struct Plan {
    std::vector<selection::Rule> rules;
    selection::Walk walk;
    QString driveFolder;
    crypto::Key key; // the profile's data key: copies are encrypted with it
    bool plainCopies = false; // with a key: the copies from before it are plain (drive::PlainCopies)
    bool plainListMade = false; // the sealed list of those was made: it is never made again
    unsigned revisions = 0;
    qint64 freeSpaceLimit = -1; // bytes the drive may take; negative: its real free space
    int itemDelayMs = 0;
    int holdAfterItems = 0; // the run waits for a stop after that many files (0: never)
    int liveIntervalMs = 1000;
    bool live = false; // watches for changes after its pass
    // The computer's record of the profile's copies whose flush failed (drive::DriveCopy).
    std::filesystem::path unconfirmedRecord;
    std::wstring kind = L"sync"; // the run asked for, as its events name it
    // A pass asked for during live backup: when it is stopped, live backup
    // watches again if this answers true (nothing waits behind the run).
    std::function<bool()> watchAgain;
    // True when the drive folder now holds another profile's record (another
    // person's drive at the same place): a live pass copies nothing there.
    std::function<bool()> driveTaken;
    // The same asked of the drive folder open: the copier asks it as it first
    // reaches the folder it then writes through (drive::DriveCopy::setTakenCheck).
    std::function<bool(const vl::guarded::Folder&)> takenAt;
    // Counts the restores begun and ended on this computer (odd: one puts
    // files back now). A pass whose walk a restore came during leaves the
    // drive's folder dates as they are: the walk saw the restore's times.
    std::function<std::uint64_t()> restoreMark;
    // What a live pass says when the drive folder is away: it copies nothing.
    QString driveAway;
    // Files and bytes the drive holds for the profile after a complete pass;
    // answers an event to send after "sync_end", if any.
    std::function<std::wstring(Worker&, qint64 files, qint64 bytes)> completed;
};

using Post = std::function<void(std::vector<std::wstring>)>;

// Sends its events through the worker.
void backup(const Plan& plan, Worker& worker);
// Live backup watching on after a pass it refused because the drive holds
// another profile's record, said already: copies nothing there while it does.
void watchAfterRefusal(const Plan& plan, Worker& worker);

// The event that ends a run cut short.
std::wstring interruptedEnd();

struct Figures {
    qint64 files = 0;
    qint64 bytes = 0;
};
// What the drive holds in the copies folder `driveFolder` (each copy at the
// size of the file it keeps; `encrypted`: the profile has a key); nothing
// when `stop` was raised before the count ended.
std::optional<Figures> heldOnDrive(const QString& driveFolder, bool encrypted, const std::atomic_bool& stop);

// The "revisions to keep" and the rules of a profile XML.
unsigned revisionsOf(const QString& profileXml);
QString rulesOf(const QString& profileXml);

std::wstring itemEvent(const QString& original, const wchar_t* status);

// The clock of the waits between the copies of a file never still: the
// steady clock, moved on by advanceClock (time a test lets pass at once).
std::chrono::steady_clock::time_point now();
void advanceClock(std::chrono::milliseconds by);
// Forgets the files found never still, and the clock moved on.
void forgetUnsteady();

} // namespace vl::engine::run
