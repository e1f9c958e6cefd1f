#pragma once

// The folders a restore writes in. Its own folder (the destination chosen,
// or the home for a restore to the original place) is taken as the person
// has it; every folder below it is reached from there one part at a time,
// never through a link, so that a link the person (or another user of a
// shared folder) put at a folder's place, or one a restore put there, leads
// nothing out of the restore's folder. A link found at a folder's place is
// left as it is and named.
//
// Each folder the restore makes is marked as the restore's own (an extended
// attribute, which leaves its date as it is) until a restore ends whole
// having given it its backed-up date: a restore cut short (Stop, the drive
// pulled, the program quit) leaves its folders known as its own, so that the
// next restore gives them their dates once it has filled them, while a
// folder that stood before keeps the date it had when the restore first
// reached it: what the restore put in it does not date it. Dates are set
// through the folder reached, never by path.

#include "GuardedFolder.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <time.h>

namespace vl::engine::tree {

class RestoreFolders
{
public:
    using Held = std::shared_ptr<const vl::guarded::Folder>;
    struct Reached {
        Held folder; // none: `error` says why
        int error = 0;
        std::string link; // where a link stands at a folder's place, when that is why
        // The folders above those made, to be flushed once the files are in
        // place (one that is deep in the tree is flushed when it is made).
        std::vector<std::pair<std::string, Held>> madeIn;
    };

    // `dates`: the backed-up date of each folder the restore brings back, by its path.
    explicit RestoreFolders(std::map<std::string, struct timespec> dates = {});

    // The folder `path`, `root` or a folder below it, with what is missing
    // made when `create`. `root` is the restore's own folder, made with what
    // is missing above it when it is not there.
    Reached reach(const std::string& root, const std::string& path, bool create);

    // Gives each folder of the restore that is its own (made by it or by one
    // cut short) its backed-up date, and each that stood the date it had
    // before, through the folder reached again; `whole`: the restore ended
    // whole, and its own are the person's from now on.
    void date(bool whole);

    // The mark a folder a restore made carries until it has its date.
    static constexpr const char* kMark = "user.velmora.restore-made";

private:
    Held rootOf(const std::string& root, bool create);
    // The folder `part` of `at` (at `path`), made when missing and
    // `create` (`made` then says so); none, errno set, when it cannot be.
    vl::guarded::Folder openPart(const vl::guarded::Folder& at, const std::string& part, const std::string& path,
        bool create, bool& made) const;
    void adopt(const std::string& path, const std::string& root, int fd, bool made);
    // Notes the date of the folder `path`, open as `fd`, that stood before the restore wrote in it.
    void stood(const std::string& path, const std::string& root, int fd);

    // The folders last reached, the root first: the next reach goes on from
    // the deepest that holds its folder. Only so deep, so that what a
    // restore holds open stays small whatever the tree.
    static constexpr std::size_t kChainDepth = 32;
    std::vector<std::pair<std::string, Held>> m_chain;
    std::map<std::string, struct timespec> m_dates;
    std::map<std::string, Held> m_roots;
    std::map<std::string, std::string> m_own; // folder -> the root it is reached from
    std::set<std::string> m_looked; // folders whose mark was looked at
    struct Stood {
        std::string root; // it is reached from
        struct timespec date; // as it was first reached
    };
    std::map<std::string, Stood> m_stood;
};

} // namespace vl::engine::tree
