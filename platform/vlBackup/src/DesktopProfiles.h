#pragma once

// Where each profile's backed-up data lies (the folder its runs copy into and
// its trees show while it is open): its own folder on the drive,
// <drive>/profiles/<name, percent-encoded>, unless the profile's data was
// moved, in which case <data>/desktop.xml records the new folder. With no
// profile open the trees show the drive folder's own copies.

#include "FileCrypto.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::engine {
class Engine;
class ProfileStore;
}

namespace vl::engine::desktop {

// Only under the engine's state lock.
// The drive folder: the engine's device folder (<data>/device unless set).
QString driveFolder(const Engine& engine);
// The profile's backup folder; the drive folder itself for an empty name.
QString backupFolder(const Engine& engine, const QString& profile);
// The same from the data folder and drive folder alone, with no lock: for a
// job, on its own thread. The engine alone writes the locations, in calls
// that a run or estimate asked after them follows.
QString backupFolder(const std::filesystem::path& data, const QString& drive, const QString& profile);
// The folder whose presence says that the profile's drive is plugged in.
// Makes the profile's folder on its drive, when the drive is there.
void prepareOnDrive(const Engine& engine, const QString& profile);
QString watchedFolder(const Engine& engine, const QString& profile);
// True when the profile's data was moved to a folder that is there.
bool isMovedAndPresent(const Engine& engine, const QString& profile);
// False when the profile's data was moved to a folder that is gone.
bool isAvailable(const Engine& engine, const QString& profile);
// True when the profile's backup folder is there: its drive is plugged in.
// A run, a restore or a save never makes it (only the profile's making does).
bool isOnDrive(const Engine& engine, const QString& profile);
// Makes the engine's own drive folder (in its data folder, always plugged
// in), and the profile's folder there; nothing when the drive is another.
void makeOwnDrive(const Engine& engine, const QString& profile = {});

// Starts watching the open profile's drive folder from its present state
// (no profile open: stops watching).
void watchDrive(Engine& engine);
// The plug events since the last look: "unplugged_device" when the watched
// folder went away, "replugged_device" when it came back.
std::vector<std::wstring> driveEvents(Engine& engine);

// The sealed list of the copies a profile wrote plain before its key
// (drive::PlainCopies) is made from what its drive folder holds only on the
// computer that gave the profile its key, while this computer's data folder
// notes it as owed (notePlainListOwed). Elsewhere (a record that came from
// the drive, one keyed by an earlier engine) the list counts as made: a
// missing one names no copy, and what lies on the drive alone never decides
// that plain copies may be read. Empty when noted, else why not.
std::wstring notePlainListOwed(const Engine& engine, const std::wstring& profile);
// True when the profile's list was made or may never be made here.
bool plainListSettled(Engine& engine, const std::wstring& profile);

// Makes, once, the list of the open profile's plain copies when it is owed
// here (or the profile got its first key here just now: `keyedNow`) and its
// drive folder is there; empty when done or nothing was to be done, else why
// it could not be made.
std::wstring listPlainCopies(Engine& engine, const std::wstring& profile, bool keyedNow = false);
// The same in two steps, so that the copies are read and the list and record
// written without the state lock: what is owed, decided under it (none when
// nothing is to be made), then the list made, its record written by `store`
// (a detached copy) under the profiles lock alone.
struct PlainListing {
    QString folder;
    crypto::Key key;
    std::filesystem::path owed;
};
// (`knownFolder`: the profile's folder, when the caller read it already.)
std::optional<PlainListing> plainListingOwed(
    Engine& engine, const std::wstring& profile, bool keyedNow = false, const QString& knownFolder = {});
std::wstring makePlainList(const PlainListing& listing, ProfileStore& store, const std::wstring& profile);

// Moves the profile's copies and versions into `destination` and records
// it; the error text when refused or failed, empty on success.
QString move(Engine& engine, const QString& profile, const QString& destination);

} // namespace vl::engine::desktop
