#pragma once

// Where each profile's backed-up data lies (the drive folder its runs copy
// into and its trees show): the engine's device folder unless the profile's
// data was moved, in which case <data>/desktop.xml records the new folder.

#include <QString>

namespace vl::engine {
class Engine;
}

namespace vl::engine::desktop {

// Only under the engine's state lock.
QString backupFolder(const Engine& engine, const QString& profile);
// False when the profile's data was moved to a folder that is gone.
bool isAvailable(const Engine& engine, const QString& profile);

// Moves the profile's copies and versions into `destination` and records
// it; the error text when refused or failed, empty on success.
QString move(Engine& engine, const QString& profile, const QString& destination);

} // namespace vl::engine::desktop
