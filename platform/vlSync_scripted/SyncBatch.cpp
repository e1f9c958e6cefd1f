#include "SyncBatch.h"

#include "DiskFlush.h"
#include "GuardedFile.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>

namespace vl::sync {

namespace {

std::atomic<StepHook> g_stepHook{ nullptr };

void step(const char* name, const QByteArray& detail) { reportStep(name, detail); }

void step(const char* name, std::size_t files) { step(name, QByteArray::number(qulonglong(files))); }

QByteArray parentOf(const QByteArray& relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    return slash < 0 ? QByteArray() : relative.left(slash);
}

QByteArray leafOf(const QByteArray& relative) { return relative.mid(relative.lastIndexOf('/') + 1); }

// What stands at `name` of `folder` in the place of the folder (device,
// inode) the pass holds; 0 when it is that folder.
int whatStandsThere(int folder, const QByteArray& name, dev_t device, ino_t inode)
{
    struct stat info {
    };
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    return info.st_dev == device && info.st_ino == inode ? 0 : ESTALE;
}

// Files of one batch: enough that the flush is paid by many, few enough that
// a copy is reported soon after it is made.
constexpr std::size_t kMostFiles = 1024;
constexpr qint64 kMostBytes = qint64(64) << 20;
constexpr qint64 kMostMilliseconds = 1000;
// Folders of a batch flushed one by one; more, and the file system is
// flushed once where it holds little unwritten data to wait for.
constexpr std::size_t kMostFolderFlushes = 16;
// How far a batch grows beyond those while the batch before waits on the disk.
constexpr std::size_t kMostGrowth = 8;

// One flush of a whole file system against a flush of each of `flushes`
// files or folders, a few at once: each of those costs the disk about as
// long as writing this much of what other programs left unwritten, so a
// batch of many waits less for one flush of everything than for its own.
// A folder's flush commits the file system's journal, which waits for the
// data other programs were given room for: beside a program writing a big
// file, about a millisecond each, as long as writing 1 MiB.
constexpr qint64 kBytesPerFlush = qint64(1) << 20;

// `ours`: what of the batch's own data is still unwritten, asked only when
// the system holds more than a little; what the batch already wrote is no
// room for others' data.
bool littleUnwrittenBeside(const std::function<qint64()>& ours, std::size_t flushes)
{
    return vl::guarded::littleUnwrittenBeside(
        [&] { return (ours ? ours() : 0) + qint64(flushes) * kBytesPerFlush; });
}

// The bits a new file loses to the umask, read once without changing it.
mode_t processUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                bool ok = false;
                const uint value = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
                if (ok)
                    return mode_t(value);
            }
        }
        return mode_t(0777); // not known: every mode is set as asked
    }();
    return mask;
}

bool isBefore(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

void setStepHook(StepHook hook) { g_stepHook = hook; }

void reportStep(const char* name, const QByteArray& detail)
{
    if (const StepHook hook = g_stepHook.load())
        hook(name, detail.constData());
}

FolderCache::FolderCache(FolderHandle root, QByteArray rootPath, Reach how)
    : m_root(root.isOpen() ? std::make_shared<const FolderHandle>(std::move(root)) : Held())
    , m_rootPath(std::move(rootPath))
    , m_how(how)
{
    ::clock_gettime(CLOCK_REALTIME, &m_started);
}

FolderCache::Held FolderCache::reach(const QByteArray& relative)
{
    std::lock_guard lock(m_mutex);
    return reachLocked(relative);
}

FolderCache::Held FolderCache::reachLocked(const QByteArray& relative)
{
    if (relative.isEmpty()) {
        if (!m_root && m_how == Reach::Restore) {
            // The restore's folder as the person has it; what is missing of it
            // made part by part from the nearest folder there.
            FolderHandle root = vl::guarded::Folder::make(m_rootPath.toStdString());
            if (root.isOpen()) {
                claim(relative, root);
                m_root = std::make_shared<const FolderHandle>(std::move(root));
            }
        } else if (!m_root) {
            errno = ENOENT;
        }
        return m_root;
    }
    if (Held open = m_open.find(relative))
        return open;
    if (!isPlainRelative(relative)) {
        errno = EINVAL;
        return nullptr;
    }
    const Held parent = reachLocked(parentOf(relative));
    if (!parent)
        return nullptr;
    const QByteArray leaf = leafOf(relative);
    FolderHandle handle = parent->below(leaf);
    if (!handle.isOpen() && errno == ENOENT && m_how != Reach::Reading) {
        // Its entry is on the disk only once the folder above is flushed.
        handle = parent->below(leaf, true);
        if (handle.isOpen())
            m_madeIn.insert(parentOf(relative));
    }
    // A link or a file standing in a folder's place says so.
    if (!handle.isOpen() && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat info {
        };
        if (::fstatat(parent->fd(), leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            errno = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
    }
    struct stat info {
    };
    if (!handle.isOpen() || ::fstat(handle.fd(), &info) != 0)
        return nullptr;
    if (const auto known = m_known.find(relative); known != m_known.end()) {
        // Reached again once the cache let go of it: only the same folder will do.
        if (known->second.device != info.st_dev || known->second.inode != info.st_ino) {
            errno = ESTALE;
            return nullptr;
        }
        if (m_how == Reach::Restore)
            (void)::flock(handle.fd(), LOCK_SH | LOCK_NB);
        return m_open.keep(relative, std::move(handle));
    }
    m_known[relative] = { info.st_dev, info.st_ino };
    if (m_how == Reach::Restore)
        claim(relative, handle);
    step("reached", relative);
    return m_open.keep(relative, std::move(handle));
}

void FolderCache::claim(const QByteArray& relative, const FolderHandle& folder)
{
    const bool alone = ::flock(folder.fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    (void)::flock(folder.fd(), LOCK_SH | LOCK_NB);
    const int listed = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return; // not known: each file is looked at
    }
    std::set<std::string>& names = m_held[relative];
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Another pass's temporaries are under way while it holds the folder
        // too; alone, those older than this pass are a pass's cut short.
        struct stat info {
        };
        if (alone && vl::guarded::hasEngineTemporaryName(name)
            && ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && isBefore(info.st_ctim, m_started) && !vl::guarded::isHeldByWriter(folder.fd(), name)
            && ::unlinkat(folder.fd(), name.c_str(), 0) == 0)
            continue;
        names.insert(name);
    }
    ::closedir(entries);
}

std::set<QByteArray> FolderCache::takeMadeIn()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_madeIn, {});
}

bool FolderCache::mayHold(const QByteArray& relative, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto held = m_held.find(relative);
    return held == m_held.end() || held->second.count(name) > 0;
}

int FolderCache::stillInPlace(const QByteArray& relative)
{
    // The restore's own folder is taken as the person has it.
    if (relative.isEmpty())
        return 0;
    std::lock_guard lock(m_mutex);
    Held parent = m_root;
    if (!parent)
        return ENOENT;
    QByteArray prefix;
    for (const QByteArray& part : relative.split('/')) {
        prefix = prefix.isEmpty() ? part : prefix + '/' + part;
        const auto known = m_known.find(prefix);
        if (known == m_known.end())
            return ENOENT;
        if (const int moved = whatStandsThere(parent->fd(), part, known->second.device, known->second.inode))
            return moved;
        parent = reachLocked(prefix);
        if (!parent)
            return errno ? errno : ENOENT;
    }
    return 0;
}

CopyBatch::CopyBatch(FolderCache& targets, const FolderHandle* staging)
    : m_targets(targets)
    , m_staging(staging)
{
    if (m_staging) {
        m_turns[0] = m_staging->below("0", true);
        m_turns[1] = m_turns[0].isOpen() ? m_staging->below("1", true) : FolderHandle();
        m_stagingError = m_turns[1].isOpen() ? 0 : errno ? errno : EIO;
    }
    m_sendEachFile = !vl::guarded::littleUnwrittenBeside(0);
    m_clock.start();
}

CopyBatch::~CopyBatch()
{
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_committer.joinable())
        m_committer.join();
}

void CopyBatch::discard(Pending& pending)
{
    if (!pending.temporary.empty())
        ::unlinkat(pending.temporaryFolder, std::exchange(pending.temporary, {}).c_str(), 0);
}

int CopyBatch::createTemporary(Pending& pending, const FolderCache::Held& target, mode_t mode) const
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (m_staging) {
        // The pass's own folder: a name of its own is enough.
        const FolderHandle& folder = m_turns[m_turn.load()];
        if (!folder.isOpen()) {
            errno = m_stagingError;
            return -1;
        }
        pending.temporaryFolder = folder.fd();
        pending.temporary = ".vltmp-" + std::to_string(++m_named);
        return ::openat(folder.fd(), pending.temporary.c_str(), kFlags, mode);
    }
    // Among the person's files, a name no file of theirs has: the next pass
    // into the folder knows it for a temporary it may clear.
    pending.target = target;
    pending.temporaryFolder = target->fd();
    for (int attempt = 0; attempt < 16; ++attempt) {
        pending.temporary = vl::guarded::newTemporaryName();
        const int fd = ::openat(target->fd(), pending.temporary.c_str(), kFlags, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

crypto::Outcome CopyBatch::add(const QByteArray& relative, const Writer& write, Report report)
{
    return take(this->write(relative, write), std::move(report));
}

CopyBatch::Pending CopyBatch::write(const QByteArray& relative, const Writer& write) const
{
    Pending pending;
    const auto fail = [&pending](crypto::Outcome outcome, int error) {
        pending.outcome = outcome;
        pending.error = error;
        return std::move(pending);
    };
    pending.folder = parentOf(relative);
    pending.leaf = leafOf(relative).toStdString();
    const FolderCache::Held target = m_targets.reach(pending.folder);
    if (!target)
        return fail(crypto::Outcome::Failed, errno);
    mode_t mode = 0644;
    // A file given back keeps the permissions the one it replaces had. A
    // folder in a copy's place is found by its rename.
    struct stat existing {
    };
    if (!m_staging && m_targets.mayHold(pending.folder, pending.leaf)
        && ::fstatat(target->fd(), pending.leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode))
            return fail(crypto::Outcome::Failed, EISDIR);
        if (S_ISREG(existing.st_mode))
            mode = existing.st_mode & 0777;
    }
    const int fd = createTemporary(pending, target, mode);
    if (fd < 0) {
        pending.temporary.clear();
        pending.target.reset();
        const int error = errno;
        return fail(error == ENOSPC || error == EDQUOT ? crypto::Outcome::DiskFull : crypto::Outcome::Failed, error);
    }
    int error = 0;
    crypto::Outcome outcome = crypto::Outcome::Failed;
    // The mode asked for, whatever the umask said.
    if ((mode & processUmask()) != 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    else
        outcome = write(fd, &error);
    if (outcome == crypto::Outcome::Done) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        pending.size = end > 0 ? qint64(end) : 0;
        // On its way to the disk now: the flush of it then has little left to wait for.
        if (m_sendEachFile.load())
            (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (::close(fd) != 0 && outcome == crypto::Outcome::Done) {
        error = errno;
        outcome = error == ENOSPC || error == EDQUOT ? crypto::Outcome::DiskFull : crypto::Outcome::Failed;
    }
    if (outcome != crypto::Outcome::Done) {
        discard(pending);
        pending.target.reset();
        return fail(outcome, error);
    }
    return pending;
}

crypto::Outcome CopyBatch::take(Pending pending, Report report)
{
    const crypto::Outcome outcome = pending.outcome;
    if (outcome == crypto::Outcome::Stopped) {
        discard(pending);
        return outcome;
    }
    // Where the system holds much unwritten data, each file of the batch
    // will be flushed by itself: its data then goes on its way as it is
    // written. On a quiet disk one flush of the file system takes the batch
    // whole, and starting each file's writing would only slow it down.
    if (m_pending.empty())
        m_sendEachFile = !vl::guarded::littleUnwrittenBeside(0);
    if (outcome != crypto::Outcome::Done) {
        addFailed(outcome, pending.error, std::move(report));
        return outcome;
    }
    m_folders.insert(pending.folder);
    m_bytes += pending.size;
    pending.report = std::move(report);
    m_pending.push_back(std::move(pending));
    return outcome;
}

void CopyBatch::addFailed(crypto::Outcome outcome, int error, Report report)
{
    Pending pending;
    pending.outcome = outcome;
    pending.error = error;
    pending.report = std::move(report);
    m_pending.push_back(std::move(pending));
}

bool CopyBatch::isFull()
{
    // Temporaries beside their targets hold each target folder open until
    // the batch is done: so many folders at most. Staged ones hold none.
    if (m_bytes >= kMostBytes || (!m_staging && m_folders.size() >= vl::guarded::kBatchFolders)
        || m_clock.elapsed() >= kMostMilliseconds)
        return true;
    if (m_pending.size() < kMostFiles)
        return false;
    // Beside much of other programs' unwritten data, any round of flushes
    // waits for some of it, however few files it takes: the batch grows to
    // its second's work instead, so that the run pays few such rounds.
    if (m_pending.size() == kMostFiles)
        m_busyDisk = !vl::guarded::littleUnwrittenBeside(m_bytes);
    return !m_busyDisk || m_pending.size() >= kMostFiles * kMostGrowth;
}

void CopyBatch::commit()
{
    if (m_pending.empty())
        return;
    std::unique_lock lock(m_mutex);
    // While the batch before waits on the disk, this one grows: the next
    // round of flushes takes it whole, so a slow disk is waited for in few
    // rounds, not in one for each second of writing. Up to a bound: the
    // files pending, the folders a batch holds open.
    const bool bounded = m_pending.size() >= kMostFiles * kMostGrowth || m_bytes >= kMostBytes * qint64(kMostGrowth)
        || (!m_staging && m_folders.size() >= vl::guarded::kBatchFolders);
    if ((m_handed || m_committing) && !bounded && !m_finishing)
        return;
    // One batch committed while the next is written: no more in flight.
    m_changed.wait(lock, [this] { return !m_handed && !m_committing; });
    m_handed = std::move(m_pending);
    m_pending.clear();
    // Folders made for this batch's files: flushed with its own.
    m_handedMadeIn = m_targets.takeMadeIn();
    m_turn = 1 - m_turn;
    m_bytes = 0;
    m_busyDisk = false;
    m_folders.clear();
    m_clock.restart();
    if (!m_committer.joinable())
        m_committer = std::thread(&CopyBatch::commitInTurn, this);
    lock.unlock();
    m_changed.notify_all();
}

void CopyBatch::finish()
{
    m_finishing = true;
    commit();
    m_finishing = false;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_handed && !m_committing; });
    if (!m_committer.joinable())
        return; // nothing was ever handed: nothing is placed
    // No batch comes to share the last one's folder flush.
    m_flushPlaced = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_flushPlaced && !m_committing; });
}

void CopyBatch::commitInTurn()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_handed || m_flushPlaced || m_closing; });
        if (!m_handed && !m_flushPlaced)
            return;
        std::optional<std::vector<Pending>> batch = std::move(m_handed);
        m_handed.reset();
        std::set<QByteArray> madeIn = std::exchange(m_handedMadeIn, {});
        m_committing = true;
        lock.unlock();
        m_changed.notify_all();
        if (batch) {
            commitNow(*batch, std::move(madeIn));
        } else {
            flushRound({});
            reportPlaced();
        }
        lock.lock();
        m_committing = false;
        if (!batch)
            m_flushPlaced = false;
        m_changed.notify_all();
    }
}

void CopyBatch::commitNow(std::vector<Pending>& batch, std::set<QByteArray> madeIn)
{
    const auto written
        = [](const Pending& pending) { return pending.outcome == crypto::Outcome::Done && !pending.temporary.empty(); };
    std::vector<Pending*> temporaries;
    for (Pending& pending : batch) {
        if (written(pending))
            temporaries.push_back(&pending);
    }
    if (temporaries.empty() && m_placed.empty()) {
        // Nothing of it to wait for: its failures are said at once.
        for (Pending& pending : batch) {
            if (pending.report)
                pending.report(pending.outcome, pending.error);
        }
        return;
    }
    if (!temporaries.empty())
        step("written", temporaries.size());
    // One round: this batch's data, and the names the batch before was given.
    flushRound(temporaries);
    reportPlaced();
    if (!temporaries.empty())
        step("durable", temporaries.size());
    renameIntoPlace(batch);
    m_placedFiles = temporaries.size();
    m_placed = std::move(batch);
    m_placedMadeIn = std::move(madeIn);
    if (temporaries.empty())
        reportPlaced(); // failures only: no folder of it to flush
    else
        step("renamed", m_placedFiles);
}

void CopyBatch::flushRound(const std::vector<Pending*>& temporaries)
{
    const auto fail = [](Pending& pending, int error) {
        pending.outcome = error == ENOSPC || error == EDQUOT ? crypto::Outcome::DiskFull : crypto::Outcome::Failed;
        pending.error = error;
        discard(pending);
    };
    // A folder of the placed batch that is not on the disk leaves its renames
    // unsure: the copies stand there, but are not said done.
    const auto failPlaced = [](Pending& pending, int error) {
        pending.outcome = crypto::Outcome::Failed;
        pending.error = error;
        pending.placed = false;
    };
    // The folders the placed batch renamed into, and those it made a folder
    // in: a failed flush of one fails the files in it or below it.
    std::map<QByteArray, std::vector<Pending*>> touched; // by folder below the targets' root
    for (Pending& pending : m_placed) {
        if (pending.placed)
            touched[pending.folder].push_back(&pending);
    }
    for (const QByteArray& madeIn : std::exchange(m_placedMadeIn, {})) {
        std::vector<Pending*>& below = touched[madeIn];
        for (Pending& pending : m_placed) {
            if (pending.placed && pending.folder != madeIn
                && (madeIn.isEmpty() || pending.folder.startsWith(madeIn + '/')))
                below.push_back(&pending);
        }
    }
    std::vector<const QByteArray*> folders;
    for (const auto& [folder, renamed] : touched)
        folders.push_back(&folder);
    const std::size_t count = temporaries.size() + folders.size();
    if (count == 0)
        return;
    std::vector<int> errors(count, 0); // errno of each flush: temporaries, then folders
    // Each folder reached again from the pass's own (the same folder, or
    // none), and held only for its flush: a batch into a thousand folders
    // holds a few open, never one for each.
    const auto folderAt = [&](std::size_t i) {
        FolderCache::Held folder = m_targets.reach(*folders[i - temporaries.size()]);
        if (!folder)
            errors[i] = errno ? errno : EIO;
        return folder;
    };
    const auto ours = [&] {
        qint64 unwritten = 0;
        for (const Pending* pending : temporaries) {
            const vl::guarded::Fd file(::openat(pending->temporaryFolder, pending->temporary.c_str(),
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.get() >= 0)
                unwritten += vl::guarded::unwrittenOf(file.get());
        }
        return unwritten;
    };
    // Each file and folder by itself, a few at once, so that what another
    // program writes to the same disk is not waited for; or, where the
    // system holds little unwritten data but the batch's, one flush of each
    // file system, which costs the same for thousands. A few folders alone
    // are flushed each: a file system's flush would write the next batch's
    // copies under way too.
    const bool whole = (temporaries.empty() ? folders.size() > kMostFolderFlushes : count > 1)
        && littleUnwrittenBeside(ours, count);
    if (whole) {
        // One flush of each file system, through a file's or folder's folder on it.
        struct On {
            FolderCache::Held held;
            int fd = -1;
            std::vector<std::size_t> flushes;
        };
        std::map<dev_t, On> devices;
        for (std::size_t i = 0; i < count; ++i) {
            FolderCache::Held folder = i < temporaries.size() ? nullptr : folderAt(i);
            const int fd = i < temporaries.size() ? temporaries[i]->temporaryFolder : folder ? folder->fd() : -1;
            struct stat info {
            };
            if (fd < 0 || ::fstat(fd, &info) != 0) {
                errors[i] = errors[i] ? errors[i] : errno ? errno : EIO;
                continue;
            }
            On& on = devices[info.st_dev];
            if (on.fd < 0) {
                on.held = std::move(folder);
                on.fd = fd;
            }
            on.flushes.push_back(i);
        }
        for (const auto& [device, on] : devices) {
            if (::syncfs(on.fd) == 0)
                continue;
            const int error = errno ? errno : EIO;
            for (const std::size_t i : on.flushes)
                errors[i] = error;
        }
    } else {
        (void)vl::guarded::flushAll(count, [&](std::size_t i) {
            if (i < temporaries.size()) {
                const vl::guarded::Fd file(::openat(temporaries[i]->temporaryFolder, temporaries[i]->temporary.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                if (file.get() < 0 || ::fdatasync(file.get()) != 0)
                    errors[i] = errno ? errno : EIO;
            } else if (const FolderCache::Held folder = folderAt(i);
                       folder && ::fsync(folder->fd()) != 0 && errno != EINVAL && errno != EROFS) {
                errors[i] = errno ? errno : EIO;
            }
            return errors[i];
        });
    }
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        if (errors[i])
            fail(*temporaries[i], errors[i]);
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (const int error = errors[temporaries.size() + i]) {
            for (Pending* pending : touched[*folders[i]])
                failPlaced(*pending, error);
        }
    }
}

void CopyBatch::renameIntoPlace(std::vector<Pending>& batch)
{
    const auto fail = [](Pending& pending, int error) {
        pending.outcome = crypto::Outcome::Failed;
        pending.error = error;
        discard(pending);
    };
    // Into place, relative to the folders the pass holds, each checked to
    // stand where it was reached: a folder swapped for a link since takes
    // nothing. A folder is held only for its renames: a batch of copies
    // into thousands of folders holds a few open, never one for each.
    std::map<QByteArray, int> inPlace;
    for (Pending& pending : batch) {
        if (pending.outcome != crypto::Outcome::Done || pending.temporary.empty()) {
            pending.target.reset();
            continue;
        }
        const auto known = inPlace.find(pending.folder);
        const int moved
            = known != inPlace.end() ? known->second : inPlace[pending.folder] = m_targets.stillInPlace(pending.folder);
        const FolderCache::Held target = moved ? nullptr : m_targets.reach(pending.folder);
        if (!target)
            fail(pending, moved ? moved : errno);
        else if (::renameat(pending.temporaryFolder, pending.temporary.c_str(), target->fd(), pending.leaf.c_str()) != 0)
            fail(pending, errno);
        else
            pending.temporary.clear();
        pending.placed = pending.outcome == crypto::Outcome::Done;
        // Flushed through the cache with the next round: not held open till then.
        pending.target.reset();
    }
}

void CopyBatch::reportPlaced()
{
    m_placedMadeIn.clear();
    if (m_placed.empty())
        return;
    if (m_placedFiles > 0)
        step("flushed", m_placedFiles);
    for (Pending& pending : std::exchange(m_placed, {})) {
        discard(pending);
        if (pending.report)
            pending.report(pending.outcome, pending.error);
    }
    m_placedFiles = 0;
}

} // namespace vl::sync
