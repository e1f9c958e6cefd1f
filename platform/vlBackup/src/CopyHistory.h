#pragma once

// A path's history on the drive, decided in one place: what its current copy
// is, what a new copy makes of it (a version, or nothing), which versions go,
// and which of them a person finds where. Asked alike by placing a copy
// (DrivePlacing, DriveVersions), by the tree's listing (FileTree) and so by
// the restores made from that listing.
//
// Every copy a run reported backed up becomes a version when a newer one
// replaces it, kept as read or not; a copy whose flush failed was never
// reported and is only replaced. With N versions kept a path has its current
// copy and at most N older ones, oldest gone first; a file whose current copy
// was kept as read keeps its last still copy besides, which goes by the count
// once a still copy is current again. What a change of kind replaced (a
// file's copy where a folder or a link now is, the copies a folder held) has
// no newer copy of its own kind: it is kept, within the count where one is
// kept.

#include <string>
#include <vector>

namespace vl::engine::drive::history {

// What the path's current copy is, as this computer's note of copies says.
enum class Standing {
    Still, // made while its file stood still
    KeptAsRead, // kept as read while its file was written to; reported backed up
    Unconfirmed, // in place, but its flush failed: never reported backed up
};

// Which versions of a path stay when one more is set aside.
struct Keep {
    unsigned most = 0; // the newest that many, when `bounded`
    bool bounded = false;
    std::string still; // the last still copy of a file now kept as read: stays besides
    bool setAsideIsStill = false; // the version set aside now is that copy
};

// What becomes of the current copy a new copy of the same kind replaces.
struct Replacing {
    bool setAside = false; // it becomes a version
    bool lastStill = false; // and is the last still copy, kept besides the count
    Keep keep;
};
// `current` is what the copy replaced is, `still` the last still copy its
// note names; `unsteady` whether the new copy is kept as read; `sameFile`
// whether the new copy is the very file the current one holds.
[[nodiscard]] Replacing whenReplaced(
    Standing current, const std::string& still, bool unsteady, unsigned revisions, bool sameFile);

// What a change of kind (or a folder gone) sets aside is kept within the count, where one is kept.
[[nodiscard]] Keep forKindChange(unsigned revisions);
// Whether the copy of a file that another kind replaces becomes a version: unless it was never reported.
[[nodiscard]] bool keptAtKindChange(Standing current);

// The versions (oldest first) that go under `keep`.
[[nodiscard]] std::vector<std::string> dropped(const std::vector<std::string>& oldestFirst, const Keep& keep);

// Whether the versions kept below a folder's own versions folder for the
// name `below` are listed with the folder: those of a path that has no copy
// of a file now (a file of the folder when it was a link's place, or gone),
// whose own row is not there to list them.
[[nodiscard]] bool listedWithFolder(bool hasFileCopy);

} // namespace vl::engine::drive::history
