#include "CopyHistory.h"

#include <algorithm>

namespace vl::engine::drive::history {

Replacing whenReplaced(Standing current, const std::string& still, bool unsteady, unsigned revisions, bool sameFile)
{
    Replacing replacing;
    replacing.keep = { revisions, true, {} };
    switch (current) {
    case Standing::Unconfirmed:
        // Never reported backed up: only replaced, and the versions before it stay.
        return replacing;
    case Standing::Still:
        if (unsteady) {
            // The last copy made while the file stood still stays until a still copy is current again.
            replacing.setAside = true;
            replacing.lastStill = true;
            replacing.keep.setAsideIsStill = true;
            return replacing;
        }
        replacing.setAside = revisions > 0 && !sameFile;
        return replacing;
    case Standing::KeptAsRead:
        replacing.setAside = true;
        if (unsteady)
            replacing.keep.still = still;
        return replacing;
    }
    return replacing;
}

Keep forKindChange(unsigned revisions) { return { revisions, revisions > 0, {} }; }

bool keptAtKindChange(Standing current) { return current != Standing::Unconfirmed; }

std::vector<std::string> dropped(const std::vector<std::string>& oldestFirst, const Keep& keep)
{
    std::vector<std::string> gone;
    if (!keep.bounded || oldestFirst.size() <= keep.most)
        return gone;
    const std::size_t over = oldestFirst.size() - keep.most;
    for (std::size_t i = 0; i < over; ++i) {
        if (oldestFirst[i] != keep.still)
            gone.push_back(oldestFirst[i]);
    }
    // The last still copy stays besides the count: the newest of the rest make room for none.
    return gone;
}

bool listedWithFolder(bool hasFileCopy) { return !hasFileCopy; }

} // namespace vl::engine::drive::history
