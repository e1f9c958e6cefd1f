#pragma once

// Copies of selected files into a drive folder, laid out as the device trees
// read them: <folder>/files/<original path> holds the newest copy (with the
// original's modification time and permission bits),
// <folder>/versions/<original path>/<stamp> the earlier ones, <stamp>-<n>
// for a further one of the same second (versionsIn() orders them). Nothing is
// written through a symbolic link: a link met below the drive folder fails
// the copy. A copy is written under a short temporary name in the engine's
// own <folder>/partial (vl::guarded::createTemporary) and renamed into place,
// so a name of any length the disk holds has its copy and every name below
// "files" is a copy of a person's file. A copy that a folder of the same name
// now stands for, or a folder of copies where a file now is, becomes an older
// version and the new one takes its place. With a data key every copy is
// encrypted (FileCrypto.h); for a profile that got its key after its first
// backups, <folder>/plain-copies records, sealed under the key, before the
// first encrypted copy is written, which copies were there plain (PlainCopies).
// A symbolic link's copy is <folder>/links/<original path>: a regular file
// whose content is the link's target (never followed; encrypted with a data
// key, as a copy is) with the link's date, so that a drive formatted without
// links carries it, and the target is as private as a file's content.
// Everything below "links" is a link's copy; a drive written before holds
// none. A path is a file or a link: the copy of one that became the other
// goes (a file's to its versions). Each folder of copies has the date of the
// folder it stands for, once a pass is done.

#include "CopyHistory.h"
#include "FileCrypto.h"
#include "GuardedFolder.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vl::engine::drive {

// The engine's own folder of temporary files in the drive folder `folder`.
// Every regular file below "files" is a copy of a person's file. An earlier
// engine wrote its temporary files among the copies (".vltmp-" and ten
// letters or digits, or "<name>.vlpart" beside the copy of <name>), but a
// person may name files so, on this computer or on another, and nothing the
// drive holds tells the two apart: such a file is kept, listed and restored
// as the person's, never removed.
inline constexpr char kOwnFolderName[] = "partial";
// Its twin: a batch is written in one while the batch before is renamed out
// of the other, so that neither waits for the other's hold on one folder.
inline constexpr char kNextOwnFolderName[] = "partial-next";

// Changed: the file was written to while it was copied; the copy was dropped
// (unless it was asked to be kept as read: then it is Copied, and said unsteady).
enum class CopyResult { Copied, Stopped, DiskFull, Failed, Changed };
enum class State { Missing, Changed, Unchanged };

inline constexpr char kLinksFolderName[] = "links";

// Named points on a copy's way to the disk (a batch written, made durable,
// renamed into place; the same for a restore), where a test may stop the
// engine. Nothing is called unless a test set a hook.
using PointHook = void (*)(const char* point, void* user);
void setPointHook(PointHook hook, void* user);
void reachedPoint(const char* point);
// The most copies a batch holds (0: the engine's own number). For tests.
void setBatchFiles(std::size_t files);
[[nodiscard]] std::size_t batchFiles();
// The next flush of a copier fails with `error` (0: none), as a drive's write
// error would make it. For tests.
void failNextFlush(int error);
// Forgets the copies whose flush failed that this process remembers (an
// engine started anew knows only what its data folder says). For tests.
void forgetUnconfirmed();

// The versions in the open folder of one file's versions (its regular files),
// oldest first: by the time each stands for, then, within one second, in the
// order they were set aside. A name's stamp is local time, which repeats an
// hour when clocks go back: the version's own date tells which it was.
[[nodiscard]] std::vector<std::string> versionsIn(int folder);
// The "yyyyMMddThhmmss" stamp a version's name begins with; empty for any other name.
[[nodiscard]] std::string stampOfVersion(const std::string& name);

// Durability is paid once per batch: copies are written as temporaries in
// the engine's own folder (write), each sent on its way to the disk as soon
// as it is written, then made durable together and renamed into place; the
// next flush, of the batch after or at the end (commit), puts their names on
// the disk too, and only then are they answered. A flush waits for what the
// copier wrote, not for what other programs write to the same disk: a flush
// of each temporary and of each folder whose entries changed (copies renamed
// into it, versions set aside, folders made), many at once; or, where the
// system holds little unwritten data besides the batch's, one flush of the
// drive's file system, which then costs the same for a batch of thousands. A machine stopped or a drive pulled at any
// moment leaves every copy there whole, the new one or the one it replaces,
// and no copy is answered copied before it is on the disk under its name.
// A copy is put in place only once its data is durable, so the old copy
// leaves the drive only for a durable new one. Copies in place whose names'
// flush failed are answered failed but stay: their data is on the disk, and
// taking them away would leave the file with no copy at all. The engine notes
// them in the computer's record (setUnconfirmedRecord), made durable, so that
// every run, also after the program started again, finds them changed and
// replaces them without keeping them as versions; one leaves the record once a
// good copy took its place. A copy kept as read while its file was written
// (write() with keepAsRead) is noted there too, before it is put in place,
// with the last copy made while its file stood still, which stays among the
// versions besides the profile's count (CopyHistory.h decides a path's
// history). A
// batch sent is made durable and put in place on a thread of its own while
// the next one is written: the flushes and the renames cost the pass little
// time of their own. The data of the copies is written by a few threads at
// once, each copy still answered in the order it was asked for. Every folder
// is reached once from the drive folder's handle, taken when the copier is
// made and kept: a drive swapped meanwhile fails the copies, never takes them.
// What a copier holds open is bounded whatever the shape of the home: a
// batch keeps the path of each copy's folder and reaches it again when it
// puts the copy in place; the folders reached are a short cache.
class DriveCopy
{
public:
    // With `plainCopies` and the list of them not made yet (`plainListMade`),
    // the copies in the folder before its first encrypted one are recorded as
    // plain (a profile that got its key after its first backups).
    explicit DriveCopy(QString folder, crypto::Key key = {}, bool plainCopies = false, bool plainListMade = false);
    ~DriveCopy();
    DriveCopy(const DriveCopy&) = delete;
    DriveCopy& operator=(const DriveCopy&) = delete;

    [[nodiscard]] QString copyPath(const QString& original) const;
    [[nodiscard]] QString linkPath(const QString& original) const;
    // The computer's record of this folder's copies whose flush failed (in
    // the engine's data folder, per profile): read now, and kept up to date.
    void setUnconfirmedRecord(std::filesystem::path record);
    // Answers true when the open drive folder holds another profile's record.
    // Asked of the folder as the copier first reaches it, through the handle
    // every copy is then written through: the folder checked is the one
    // written to, whatever stands at its path meanwhile.
    void setTakenCheck(std::function<bool(const vl::guarded::Folder&)> taken);
    // Why that record could not be read (empty: it was, or there is none):
    // a copy it named may pass for a good one.
    [[nodiscard]] QString unconfirmedProblem() const;
    // Not to be called while a batch is written (write() to commit()) on
    // another thread. With `link`, of the copy of a link (its target's length).
    [[nodiscard]] State stateOf(const QString& original, qint64 size, qint64 modifiedMs, bool link = false) const;
    // Opens `original` and hands its copy to the writers, as a temporary of
    // the batch; Copied means under way, not yet on the drive: commit() says
    // what became of it. With `link`, the link itself at `original`. With
    // `keepAsRead`, a file written to meanwhile is kept as it was read (its
    // answer says it was unsteady), not dropped.
    CopyResult write(const QString& original, unsigned revisions, const std::atomic_bool& stop, bool link = false,
        bool keepAsRead = false);
    // Gives the folders of copies of the folders walked (path, date; made
    // where missing: a folder may hold nothing or only links) their dates,
    // and makes them durable. Once the pass's copies are answered.
    // A copy of another kind in a folder's place (a file's, a link's) is set
    // aside as a change of kind is, within `revisions`. A flush that fails is said (takeNotices()).
    void keepFolders(const std::vector<std::pair<QString, struct timespec>>& folders, unsigned revisions);
    // What the copier has to say besides the answers of the copies: a flush
    // of the folders that failed, a note that could not be saved. Each once.
    [[nodiscard]] std::vector<QString> takeNotices();
    // A path's copy as this computer's note has it.
    struct Noted {
        history::Standing standing = history::Standing::Still;
        std::string still; // of one kept as read: the name of its last still copy among its versions
    };
    // True when the batch is worth its flush: enough files, bytes or time.
    [[nodiscard]] bool batchFull() const;
    [[nodiscard]] bool batchEmpty() const { return m_batch.empty(); }

    struct Committed {
        QString original;
        CopyResult result = CopyResult::Copied;
        QString why; // a failure's reason, where the drive's state alone does not tell it
        bool unsteady = false; // copied as read while its file was written to
    };
    // Makes the batch durable and puts each copy in place, replacing its copy
    // (with revisions > 0 the replaced copy becomes a version and only the
    // newest `revisions` versions stay), then flushes: the answers of every
    // copy asked for and not answered yet, in order.
    std::vector<Committed> commit();
    // Hands the batch written to be committed on a thread of its own; the
    // next write begins a new batch. The batch sent before must have been
    // answered (committed()).
    void send();
    // The answers the batch sent gave once done (they are waited for): those
    // of the batch before it, whose names its flush put on the disk. None when
    // no batch is under way.
    std::vector<Committed> committed();
    // True once a commit or a look found the drive folder gone or another in its place.
    [[nodiscard]] bool driveLost() const { return m_driveLost; }
    // True once the drive folder, as first reached, held another profile's
    // record (driveLost() too): nothing was written there.
    [[nodiscard]] bool driveTaken() const { return m_driveTaken; }
    // Looks whether the drive folder the copier began with still stands at
    // its place (true before the first copy reached it); driveLost() from
    // then on when not. A pass asks when a copy fails and now and then: a
    // drive pulled fails every copy after, and a drive folder moved away
    // takes the copies along with it.
    bool driveStillThere();
    // write() and commit() of one copy.
    CopyResult copy(const QString& original, unsigned revisions, const std::atomic_bool& stop);
    // The files this copier put in place encrypted (device and inode), so that
    // what the drive holds is counted without opening them again. Read once
    // every batch is answered.
    struct Sealed {
        dev_t device = 0;
        std::unordered_set<ino_t> inodes;
    };
    [[nodiscard]] const Sealed& sealed() const { return m_sealed; }

private:
    using Held = std::shared_ptr<const vl::guarded::Folder>;
    struct Written {
        QString original;
        unsigned revisions = 0;
        std::string temporary; // in the engine's own folder, which this copier holds shared
        std::string into; // the folder of the copy below the drive folder, made when the copy was written
        std::string name;
        int own = 0; // the engine's own folder it is in (kOwnFolderNames)
        unsigned writer = 0; // whose folder of temporaries it is in
        ino_t inode = 0; // of the temporary
        CopyResult written = CopyResult::Copied; // what writing it came to, once the writers are done
        qint64 size = 0; // of the file it copies
        bool link = false; // the copy of a link
        bool keepAsRead = false; // kept even when its file is written to meanwhile
        bool unsteady = false; // it was: kept as read
        struct timespec modified {
        }; // the date of the file it copies
    };
    // The copies of a batch, each filled in by a writer: their places stay put as the batch grows.
    using Batch = std::deque<Written>;
    class Writers;
    static constexpr const char* kOwnFolderNames[2] = { kOwnFolderName, kNextOwnFolderName };

    // The folder `relative` below the drive folder (native, "" for itself),
    // reached from the kept handle of the drive folder; made where missing
    // with `create`. Null when a link or a file stands on the way. The folder
    // state below is shared by the writer and a batch's commit: m_state guards it.
    Held folderAt(const std::string& relative, bool create);
    std::vector<Committed> commitBatch(Batch batch);
    // A flush of what the copier wrote: the temporaries of `batch` (if any),
    // and the folders it changed since the last flush. Copied when done.
    struct Flush {
        CopyResult result = CopyResult::Copied;
        QString why;
        int error = 0;
    };
    Flush flushed(const Batch* batch = nullptr);
    // The answers waiting for `flush`, which decides them.
    std::vector<Committed> settlePlaced(const Flush& flush);
    // Flushes what waits for a flush and answers for it.
    std::vector<Committed> flushPlaced();
    // Notes the copies put in place since the last flush, which failed: they
    // stay, their data durable, and are written again. Why they may pass for
    // good copies when they could not be noted (empty: they were).
    QString noteUnconfirmed();
    // Notes (or, Still, forgets) `original` in the record of copies to be
    // written again; true when the record changed. Not saved yet.
    bool noteCopy(const QString& original, const Noted& noted);
    // What the note says of the copy of `original`.
    [[nodiscard]] Noted notedOf(const QString& original) const;
    // A copy whose flush failed or kept as read, remembered so: found changed.
    [[nodiscard]] bool isUnconfirmedCopy(const QString& original) const;
    // Keeps `notice` for takeNotices().
    void tell(QString notice);
    // Why the note could not be saved, after `error`.
    [[nodiscard]] QString noteNotSaved(int error) const;
    // Notes the copy kept as read of `original`, durably, before it is put in
    // place: never in place while the note would take it for a still one.
    // `still` names its last still copy; false (said) when it could not.
    bool noteKeptAsRead(const QString& original, const std::string& still);
    // Writes the record of the copies whose flush failed; false (errno set) when it could not.
    bool saveUnconfirmed();
    // Writes the data of a copy (its source open as `in`) into a temporary of its own folder.
    static CopyResult writeData(int in, const struct stat& source, const vl::guarded::Folder& own, Written& copy,
        crypto::Sealer* sealer, const std::atomic_bool& stop);
    // The batch written so far, once every writer is done with it.
    Batch takeBatch();
    // Moves the copy into place; false (errno set) when it could not.
    bool place(const Written& copy);
    // The copy `existing` (the name `name` of the open folder `folder`) holds
    // the very file `copy` copies: the same size and date, written the same
    // way. Such a copy is only replaced, never kept as a version.
    bool holdsSameFile(int folder, const std::string& name, const struct stat& existing, const Written& copy) const;
    // The copy of the other kind at the path of `copy` (a file's where a link
    // now is, a link's where a file now is) goes: the file's to its versions.
    bool replaceOtherKind(const Written& copy);
    // Takes away the copy of a link at `original`, which is no link now (with
    // `folderToo`, the copies of the links a folder there held: a file or a link
    // now); false when it stays (errno set). With m_state held.
    bool dropLinkCopy(const QString& original, bool folderToo = false);
    void dropBatch(Batch& batch);
    bool prepareOwnFolder(int which);
    // Removes the temporaries in the open folder `folder` (and, with `below`,
    // in the folders in it) older than this copier and held by no writer.
    bool clearStale(int folder, bool below) const;
    // The folder the temporary of `copy` is in.
    [[nodiscard]] const Held& temporariesOf(const Written& copy) const { return m_temporaries[copy.own][copy.writer]; }
    // Moves the copy `name` of the folder `copies` (of `original`) to its
    // versions, named `named`; then the versions `keep` has go.
    bool setAside(const std::string& copies, const std::string& name, const QString& original,
        const history::Keep& keep, std::string* named = nullptr);
    bool setAsideFolder(const std::string& folder, const QString& original, const history::Keep& keep);
    // Sets aside the copy of a file, and drops the copy of a link, standing
    // where a folder above `original` belongs (with `itself`, `original` too, a folder now).
    bool clearWay(const QString& original, unsigned revisions, bool itself = false);
    // Sets aside what the new copy replaces, as its history says: the copy,
    // or a folder of copies (a change of kind). `unsteady`: the new copy is
    // kept as read; `sameFile`: it holds the very file the copy there does.
    // `still` is given the name of the path's last still copy (of a new copy
    // kept as read). False when it could not or the gate shut.
    bool keepVersion(const QString& original, unsigned revisions, bool unsteady = false, bool sameFile = false,
        std::string* still = nullptr);
    // A copy set aside as `named` into the versions of `original` goes back to `copies`/`name`.
    void putBack(const std::string& copies, const std::string& name, const QString& original, const std::string& named);
    // Why the drive folder can no longer be written to: gone, or another one
    // now stands at its place. Empty while it is the one the copier began with.
    [[nodiscard]] QString driveChanged() const;
    void forgetFolders();
    // Forgets the folders reached at `gone` (below the drive folder) and in it: taken away.
    void forgetFoldersIn(const std::string& gone);

    QString m_folder;
    // Where the engine's own folders begin: the drive folder above
    // "profiles/<name>", or a folder the copies were moved to.
    QString m_root;
    crypto::Key m_key;
    std::mutex m_state;
    // The drive folder's handle, and the folders reached from it.
    std::map<std::string, Held> m_folders;
    Held m_own[2]; // the engine's own folders, each once prepared
    // In each, the folder of every writer's temporaries: the first writer's
    // is the own folder, each other's a folder in it.
    std::vector<Held> m_temporaries[2];
    unsigned m_writerCount = 1;
    int m_writingInto = 0; // the own folder of the batch being written
    bool m_reached = false;
    std::atomic_bool m_driveLost { false };
    std::atomic_bool m_driveTaken { false };
    std::function<bool(const vl::guarded::Folder&)> m_takenCheck;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Folders of copies found with no file in their way.
    QSet<QString> m_checkedFolders;
    // The folders (below the drive folder) whose entries changed since the
    // last flush: copies renamed into them, versions set aside into them,
    // folders made in them. Guarded by m_state.
    std::set<std::string> m_touched;
    // The answers of the copies renamed into place since the last flush, in
    // order (with those of their batch that failed): the next flush, of the
    // batch after or at commit(), puts their names on the disk. Only the
    // thread committing a batch touches them.
    std::vector<Committed> m_placed;
    std::vector<ino_t> m_placedInodes;
    // Where each copy answered copied in m_placed was put: taken away when its flush fails.
    struct Placed {
        std::string folder; // below the drive folder
        std::string name;
        QString original;
        ino_t inode = 0;
        bool unsteady = false;
    };
    std::vector<Placed> m_placedAt;
    // The computer's record of the copies whose flush failed, and what it holds.
    std::filesystem::path m_record;
    mutable std::mutex m_recordMutex;
    std::map<QString, Noted> m_recorded;
    QString m_recordProblem;
    std::vector<QString> m_notices; // guarded by m_recordMutex
    Batch m_batch;
    std::unique_ptr<Writers> m_writers; // made with the first copy
    std::future<std::vector<Committed>> m_sent;
    qint64 m_batchBytes = 0;
    struct timespec m_batchStarted {
    };
    bool m_plainRecorded = true;
    struct timespec m_started {
    };
    Sealed m_sealed; // guarded by m_state
    // Whether the drive folder may hold copies of links (-1: not looked yet). Guarded by m_state.
    int m_holdsLinks = -1;
    // The last folder of copies stateOf() looked in, held open: the files of a
    // folder come together, and each is looked up in it, not from the root.
    mutable std::string m_lookedIn;
    mutable vl::guarded::Fd m_lookedInFd;
};

// The copies a drive folder held plain when its first encrypted copy was
// about to be written (a profile that got its key after its first backups),
// each with the digest of its content, the whole record sealed under the
// profile's data key. A restore takes a copy as plain only when it is one of
// these (same original, size, modification time and content); every other
// copy of a profile with a key must authenticate, so a damaged encrypted copy
// is never taken for a plain one, and what someone else put on the drive is
// never taken for a copy the engine wrote.
class PlainCopies
{
public:
    // The folder's record, when it verifies under the key. A record that was
    // made (`made`, as the profile's record says) is never made again: one
    // missing names no copy. Before it was made, a folder that holds no
    // encrypted copy yet has only copies the engine wrote plain, and they are
    // taken as they are (nothing is written). A record that does not verify,
    // or none where one must be, names no copy, and problem() says why.
    static PlainCopies of(const QString& folder, const crypto::DataKey& key, bool made);

    enum class Listing {
        Kept, // the folder has its record
        Made, // written now from the plain copies there
        Failed, // could not be written (errno set)
    };
    // Writes the sealed record of the plain copies there unless the folder
    // has one that verifies. Only on the computer that owes it (it gave the
    // profile its key and the record says the list was not made yet).
    static Listing ensure(const QString& folder, const crypto::DataKey& key);

    // The digest of the content the engine recorded for a plain copy of
    // `original` of that size and time; null when it recorded none.
    [[nodiscard]] const QByteArray* digestOf(const QString& original, qint64 size, qint64 modifiedSeconds) const;
    // Why the record cannot be used ("it is damaged or was altered"); empty
    // when it was read and verified, or made.
    [[nodiscard]] const QString& problem() const { return m_problem; }

    // Where the folder's record is (it moves with the copies).
    static QString recordPath(const QString& folder);

private:
    static PlainCopies found(const QString& folder, bool& sawEncrypted);
    [[nodiscard]] QByteArray sealed(const crypto::DataKey& key) const;
    bool save(const QString& folder, const crypto::DataKey& key) const;
    void walk(int dir, const std::string& below, bool versions, bool& sawEncrypted);

    QHash<QString, QByteArray> m_copies; // entry() of size, time and original: the content's digest
    QString m_problem;
};

// The first of them in the drive folder `folder`.
[[nodiscard]] QString ownFolder(const QString& folder);

// Copies the open source into the open target, in chunks so that a stop is
// noticed within one chunk.
CopyResult copyData(int in, int out, const std::atomic_bool& stop);

// The engine's own root above a profile's backup folder: the drive folder
// when it is "<drive>/profiles/<name>", else the folder itself (one the
// person moved the copies to). Nothing below it is reached through a link.
QString ownRoot(const QString& folder);

// The backup folder `folder` stands, reached from its own root without a
// link: the drive that holds it is plugged in. Without it the drive is away,
// whatever folder stands where the drive is mounted.
[[nodiscard]] bool isThere(const QString& folder);

// Bytes free for a new copy below `folder` (its nearest existing ancestor).
qint64 availableBytes(const QString& folder);

// Removes `folder` and all it holds. A symbolic link met on the way is
// removed itself, never followed, so nothing outside `folder` is touched.
// True when nothing of it is left (also when it was not there).
[[nodiscard]] bool removeFolder(const QString& folder);
// Removes all that `folder` holds, the same way, but the files of its own
// named in `keep`: the folder stays. Ends, false, once `stop` answers true.
[[nodiscard]] bool emptyFolderBut(
    const QString& folder, const std::vector<std::string>& keep, const std::function<bool()>& stop);

} // namespace vl::engine::drive
