#pragma once

// The file systems the trees browse, made from real folders:
//   local, online-local and host roots  the local root folder ("/" unless set);
//                                       item ids are absolute paths
//   device root                         <device folder>/files, the backed-up copies
//                                       at their original absolute paths; ids
//                                       "device:" + original path
//   versions of a backed-up file        <device folder>/versions/<original path>/<stamp>
//                                       (<stamp>-<n> for a further one of that second);
//                                       ids "version:" + original path + "@" + that name;
//                                       a file that a folder stood in the place
//                                       of has that folder's files' versions too
// A selection is a targets document whose "target" elements name an id (or
// path) as text, or in a "uri" child; exclude="true" marks an exclusion. The
// deepest target covering an id decides whether it is included.
//
// Nothing here writes anywhere but below the device folder's copies (never),
// the restore destination, or the original place of a restored item.
//
// With the open profile's data key, copies are encrypted (FileCrypto.h): the
// trees give the sizes of the files they stand for, and a restore decrypts,
// reporting a copy that does not authenticate as not copied. Only the copies
// the engine recorded as written plain (drive::PlainCopies), with the content
// it recorded, are read plain. Every file below the copies is listed and
// restored as the person's, also on a drive an earlier engine wrote its
// temporary files among them: the drive cannot tell one of those from a
// person's file of that name, and a half copy under a strange name is a
// lesser harm than a file lost (an encrypted one fails its check and is said
// damaged). A restored file is written under a temporary name of the
// engine's form beside its place (vl::guarded::isBeingWritten), so that no
// backup takes it meanwhile, whether or not the disk keeps locks; restored
// files are made durable a batch at a time, renamed into place, and only then
// reported. A restore into a folder first clears the temporaries a restore
// cut short left there. Every folder a restore writes in is reached from
// its own folder down without following a link (RestoreFolders.h): nothing
// is placed through a link, and a link the drive names never stands where
// the restore puts a folder.

#include "FileCrypto.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::engine {
class Worker;
}

namespace vl::engine::tree {

struct Places {
    QString localRoot; // absolute, no trailing slash except "/"
    QString deviceFolder;
    crypto::Key key; // null: the copies are plain
    bool plainCopies = false; // with a key: copies from before it may be plain
    bool plainListMade = false; // the sealed list of those was made (drive::PlainCopies)
};

struct Target {
    QString id;
    bool excluded = false;
};

// Answers of the engine functions; `failed` is set when the answer is an error.
struct Answer {
    std::wstring text;
    bool failed = false;
};

Answer children(const Places& places, const QString& nodeId);
std::wstring readItems(const Places& places, const QString& request);

// The targets of a selection document, read in one pass within the bounds of
// a rule document (selection::withinBounds); nothing when beyond them. A text
// that is not XML names no target.
[[nodiscard]] std::optional<std::vector<Target>> readTargets(const QString& targetsXml);
// readTargets, a document beyond the bounds naming no target.
std::vector<Target> parseTargets(const QString& targetsXml);
QString targetsXml(const std::vector<Target>& targets);
// The selection after including or excluding `id`.
std::vector<Target> include(std::vector<Target> targets, const QString& id, bool included);
std::wstring inclusionStates(const std::vector<Target>& targets, const QString& urisRequest);

// The local path an item stands for: its copy on the device (onDevice) or its original place.
QString itemPath(const Places& places, const QString& id, bool onDevice);

using Post = std::function<void(std::vector<std::wstring>)>;
// Copies the items that `targets` name (less their exclusions) back to
// `destination`, or to their original places when it is empty, on a worker:
// "copy_begin", "copy_info", one "fs_event" per file (its original as "uri",
// where it was written as "destination") and "copy_end" ("COMPLETE", or
// "INTERRUPTED" when the worker was stopped); a file's "fs_event" comes once
// it is durable in its place. A restored file has the date
// and permission bits (never set-user-id, set-group-id or sticky) of its
// copy. A file not restored (a copy that does not authenticate, something
// that is not a file in a copy's place, an encrypted copy for a profile open
// without its key, a destination that cannot be written, a link at the
// place of one of its folders) is named with its
// reason in a "sys_event", its "fs_event" carries a "cause" word
// ("DISK_FULL" only when there was no room, "ENCRYPTED" for a copy that needs
// the key), and the restore goes on with the rest. A pause of `itemDelayMs`
// comes before each file; after `holdAfterItems` files (0: never) the restore
// waits for a stop. Each folder comes back with its date once all is in
// place, also when the restore is cut short; one that stood before is the
// person's as it is.
void restore(const Places& places, const std::vector<Target>& targets, const QString& destination, Worker& worker,
    int itemDelayMs, int holdAfterItems, const Post& post);

// Copies a file or a folder tree; false when the source is missing or a copy fails.
bool copyTree(const QString& source, const QString& destination);

} // namespace vl::engine::tree
