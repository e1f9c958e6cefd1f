#pragma once

// Copies written a batch at a time: each file to a temporary, the batch made
// durable together (its files flushed a few at once, or one flush of its file
// system where little else waits to be written), renamed into place, the
// folders it touched flushed once, and only then reported. The folders of one
// batch are flushed together with the next batch's files, so each batch costs
// one round of flushes. A machine stopped or a drive pulled at any moment
// leaves every copy whole, the new one or the one it replaces, and nothing is
// reported before it is on the disk to stay.

#include "SyncCrypto.h"
#include "SyncFolders.h"

#include "HeldFolders.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vl::sync {

// What a test watches of a pass: "reached" with a folder's path once the
// pass holds it, "written", "durable", "renamed" and "flushed" with the
// number of files of each batch, before the batch is reported (the next
// batch's "written" may come before a batch's "flushed": the two share that
// flush); "ended" with
// "sync" or "restore" once a pass has let go of all it held, before its end
// is said. Beside the passes: "reading" with the path of a profile's record
// or the engines' settings file before it is read, "deleting" with a
// profile's name before its folder is removed.
using StepHook = void (*)(const char* step, const char* detail);
void setStepHook(StepHook hook);
void reportStep(const char* step, const QByteArray& detail);

// Folders below one root, each reached once per pass and known by its
// identity, so that every write and rename is made relative to the folder
// the pass checked, never again through a path. A short cache keeps the
// handles of the last folders reached; one reached again is opened again and
// taken only if it is the same folder. Shared by the pass's writer and its
// batches' committer.
class FolderCache
{
public:
    using Held = std::shared_ptr<const FolderHandle>;
    enum class Reach {
        Guarded, // part by part below the root, no link followed, missing parts made
        Reading, // the same, nothing made
        // The person's folders a restore writes in: the root as the person
        // has it (made when missing), each folder below as Guarded, never
        // through a link; each held shared while the pass runs.
        Restore,
    };
    FolderCache(FolderHandle root, QByteArray rootPath, Reach how);

    // The folder `relative` below the root ("" is the root), open while the
    // caller holds it; null (errno set) when it cannot be reached: a link or
    // a file on the way says ELOOP or ENOTDIR, another folder in the place of
    // one reached before ESTALE.
    Held reach(const QByteArray& relative);
    // 0 when the folder `relative`, and each one above it, still stands where
    // the pass reached it; else what stands there now (ELOOP for a link,
    // ENOTDIR for a file, ENOENT for nothing, ESTALE for another folder).
    [[nodiscard]] int stillInPlace(const QByteArray& relative);
    // False when the person's folder `relative`, as read when it was reached,
    // held nothing named `name`: a fresh folder needs no look per file.
    [[nodiscard]] bool mayHold(const QByteArray& relative, const std::string& name) const;
    // The folders the pass made a folder in since the last call: their
    // entries are on the disk once they are flushed.
    [[nodiscard]] std::set<QByteArray> takeMadeIn();

private:
    Held reachLocked(const QByteArray& relative);
    // A person's folder written by the pass is held shared while the pass
    // runs; a pass that can hold it alone clears the temporaries of a pass
    // cut short there, and notes what the folder holds.
    void claim(const QByteArray& relative, const FolderHandle& folder);

    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };
    Held m_root;
    QByteArray m_rootPath;
    Reach m_how;
    struct timespec m_started {
    };
    mutable std::mutex m_mutex;
    std::map<QByteArray, Identity> m_known; // every folder the pass reached
    vl::guarded::HeldFolders<QByteArray, FolderHandle> m_open;
    std::map<QByteArray, std::set<std::string>> m_held; // a person's folder's names when reached
    std::set<QByteArray> m_madeIn;
};

class CopyBatch
{
public:
    // Fills the open temporary `out`; `error` says why it did not.
    using Writer = std::function<crypto::Outcome(int out, int* error)>;
    // Told each copy's outcome once its batch is done.
    using Report = std::function<void(crypto::Outcome outcome, int error)>;

    // Copies go into folders of `targets`. With `staging`, temporaries are
    // written there (the engine's own folder, on the same drive), in turn in
    // two folders of it, so that the next batch is written while the last is
    // renamed out of the other; without, beside their targets, where a copy
    // given back keeps the permissions of the file it replaces.
    CopyBatch(FolderCache& targets, const FolderHandle* staging);
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    struct Pending;
    // Writes the copy `relative` (a path below the targets' root) to a
    // temporary; Stopped when the writer was stopped (nothing reported).
    crypto::Outcome add(const QByteArray& relative, const Writer& write, Report report);
    // add in two steps: written, from any thread, and taken into the batch,
    // in the order of the copies. What is written and not taken goes with
    // discard.
    [[nodiscard]] Pending write(const QByteArray& relative, const Writer& write) const;
    crypto::Outcome take(Pending pending, Report report);
    static void discard(Pending& pending);
    // A file that failed before any write, reported in its turn.
    void addFailed(crypto::Outcome outcome, int error, Report report);
    // Enough for one flush: a thousand files (beside much of other programs'
    // unwritten data, eight thousand), many bytes, a second's work, or as
    // many folders as a batch may hold open.
    [[nodiscard]] bool isFull();
    // Hands the batch to the committer, which makes it durable, renames it
    // into place, and flushes the folders it touched with the next batch's
    // files (or at the end), then reports each copy in the order added,
    // while the next batch is written. While the committer is busy, the
    // batch is kept to grow, up to a bound; past it, waits for its turn.
    void commit();
    // Commits what was added, flushes the folders of the last batch, and
    // waits until every batch is reported.
    void finish();

    struct Pending {
        QByteArray folder;
        FolderCache::Held target; // where the temporary is, when it is beside its target
        std::string leaf;
        int temporaryFolder = -1;
        std::string temporary;
        qint64 size = 0; // of the temporary, once written
        crypto::Outcome outcome = crypto::Outcome::Done;
        int error = 0;
        bool placed = false; // renamed into place, its folder not flushed yet
        Report report;
    };

private:
    void commitNow(std::vector<Pending>& batch, std::set<QByteArray> madeIn);
    void commitInTurn();
    // One round of flushes: the batch's temporaries and the folders of the
    // batch placed before it; a failure fails the files it leaves unsure.
    void flushRound(const std::vector<Pending*>& temporaries);
    void renameIntoPlace(std::vector<Pending>& batch);
    // Says "flushed" of the placed batch, and reports it.
    void reportPlaced();

    int createTemporary(Pending& pending, const FolderCache::Held& target, mode_t mode) const;

    FolderCache& m_targets;
    const FolderHandle* m_staging;
    FolderHandle m_turns[2];
    int m_stagingError = 0;
    std::atomic_int m_turn{ 0 };
    std::vector<Pending> m_pending;
    qint64 m_bytes = 0;
    std::set<QByteArray> m_folders; // of the batch being written
    QElapsedTimer m_clock;
    bool m_busyDisk = false; // the batch grows to its second's work: other programs' data is waited for
    mutable std::atomic_uint64_t m_named{ 0 };
    std::atomic_bool m_sendEachFile{ true }; // each file's data sent to the disk as it is written
    bool m_finishing = false; // the writer's: hand the batch whatever the committer does
    // The committer's: the batch renamed last, waiting for its folders' flush.
    std::vector<Pending> m_placed;
    std::size_t m_placedFiles = 0;
    std::set<QByteArray> m_placedMadeIn;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::vector<Pending>> m_handed;
    std::set<QByteArray> m_handedMadeIn;
    bool m_flushPlaced = false; // the last batch's folders are to be flushed now
    bool m_committing = false;
    bool m_closing = false;
    std::thread m_committer;
};

} // namespace vl::sync
