// A copy written, made durable a batch at a time and answered: the writers,
// the batches, their flushes; and the drive folder itself. Placing a copy,
// versions, links, the record of copies to be written again and the plain
// copies have files of their own beside this one.

#include "DriveCopyParts.h"

#include "DiskFlush.h"
#include "HeldFolders.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::engine::drive {

namespace {

constexpr size_t kChunk = 64u << 20;
CopyResult failure(int error) { return error == ENOSPC || error == EDQUOT ? CopyResult::DiskFull : CopyResult::Failed; }

} // namespace

CopyResult copyData(int in, int out, const std::atomic_bool& stop)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (stop.load())
            return CopyResult::Stopped;
        ssize_t done = -1;
        if (kernelCopy) {
            done = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(1u << 20);
            done = ::read(in, buffer.data(), buffer.size());
            for (ssize_t written = 0; done > 0 && written < done;) {
                const ssize_t step = ::write(out, buffer.data() + written, static_cast<size_t>(done - written));
                if (step < 0)
                    return failure(errno);
                written += step;
            }
        }
        if (done < 0)
            return failure(errno);
        if (done == 0)
            return CopyResult::Copied;
    }
}

namespace {

CopyResult encrypted(int in, int out, crypto::Sealer& sealer, const QString& original, const std::atomic_bool& stop)
{
    switch (sealer.encrypt(in, out, original, stop)) {
    case crypto::Outcome::Done: return CopyResult::Copied;
    case crypto::Outcome::Stopped: return CopyResult::Stopped;
    case crypto::Outcome::DiskFull: return CopyResult::DiskFull;
    case crypto::Outcome::Failed:
    case crypto::Outcome::Unreadable:
    case crypto::Outcome::Damaged: break;
    }
    return CopyResult::Failed;
}

// Empties the open folder `dir` (taken over and closed), depth first,
// working only through folder handles opened without following links. The
// files of its own named in `keep` stay; `stop`, once it answers true, ends it.
bool emptyFolder(int dir, const std::vector<std::string>& keep = {}, const std::function<bool()>* stop = nullptr)
{
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return false;
    }
    const std::vector<std::string> names = entriesOf(stream);
    const int fd = ::dirfd(stream);
    bool emptied = true;
    for (const std::string& name : names) {
        if (stop && (*stop)()) {
            emptied = false;
            break;
        }
        struct stat info {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        int flags = 0;
        if (S_ISDIR(info.st_mode)) {
            const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0 || !emptyFolder(below, {}, stop)) {
                emptied = false;
                continue;
            }
            flags = AT_REMOVEDIR;
        }
        else if (S_ISREG(info.st_mode) && std::find(keep.begin(), keep.end(), name) != keep.end())
            continue;
        if (::unlinkat(fd, name.c_str(), flags) != 0 && errno != ENOENT)
            emptied = false;
    }
    ::closedir(stream);
    return emptied;
}

} // namespace

namespace {

std::atomic<PointHook> g_pointHook { nullptr };
std::atomic<void*> g_pointUser { nullptr };
std::atomic<int> g_flushFault{ 0 };

// A batch is flushed once it holds this many copies, bytes, or time.
constexpr std::size_t kBatchFiles = 2000;

std::atomic<std::size_t> g_batchFiles { 0 };
constexpr qint64 kBatchBytes = qint64(256) << 20;
constexpr qint64 kBatchNanoseconds = 1000000000;

// Threads writing copies at most: small files cost more in the file system's
// calls than in the disk, and those go side by side.
constexpr unsigned kWriters = 4;

// Folder handles kept at once: a deep home does not hold a descriptor per folder.
using vl::guarded::kKeptFolders;

qint64 nanosecondsSince(const struct timespec& start)
{
    struct timespec now {
    };
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec - start.tv_sec) * 1000000000 + (now.tv_nsec - start.tv_nsec);
}

} // namespace

void setPointHook(PointHook hook, void* user)
{
    g_pointUser = user;
    g_pointHook = hook;
}

void reachedPoint(const char* point)
{
    if (const PointHook hook = g_pointHook.load())
        hook(point, g_pointUser.load());
}

void setBatchFiles(std::size_t files) { g_batchFiles = files; }

void failNextFlush(int error) { g_flushFault = error; }

std::size_t batchFiles()
{
    const std::size_t files = g_batchFiles.load();
    return files > 0 ? files : kBatchFiles;
}

DriveCopy::DriveCopy(QString folder, crypto::Key key, bool plainCopies, bool plainListMade)
    : m_folder(std::move(folder))
    , m_root(ownRoot(m_folder))
    , m_key(std::move(key))
    , m_plainRecorded(!m_key || !plainCopies || plainListMade)
{
    m_writerCount = std::clamp(std::thread::hardware_concurrency(), 1u, kWriters);
    ::clock_gettime(CLOCK_REALTIME, &m_started);
}

// A few threads writing the data of copies, each with a cipher of its own.
// Copies wait in a short queue, so that writers far behind hold few files open.
class DriveCopy::Writers
{
public:
    // Given the writer's cipher (with a key) and its number.
    using Job = std::function<void(crypto::Sealer*, unsigned)>;

    Writers(const crypto::Key& key, unsigned count)
    {
        try {
            for (unsigned i = 0; i < count; ++i)
                m_threads.emplace_back([this, key, i] { run(key, i); });
        } catch (const std::system_error&) {
            // No thread to be had: the copier's own thread writes, as the first writer.
            if (m_threads.empty())
                m_ownSealer = key ? std::make_unique<crypto::Sealer>(*key) : nullptr;
        }
    }
    ~Writers()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Writers(const Writers&) = delete;
    Writers& operator=(const Writers&) = delete;

    // Copies are handed over a few at once: one at a time, handing them
    // over would cost more than writing them.
    void submit(Job job)
    {
        if (m_threads.empty()) {
            job(m_ownSealer.get(), 0);
            return;
        }
        m_handed.push_back(std::move(job));
        if (m_handed.size() >= kHandedAtOnce)
            handOver();
    }
    // Until every copy handed over is written.
    void wait()
    {
        handOver();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_unfinished == 0; });
    }

private:
    static constexpr std::size_t kHandedAtOnce = 16;
    static constexpr std::size_t kQueued = 32;

    void handOver()
    {
        if (m_handed.empty())
            return;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [this] { return m_jobs.size() < kQueued; });
            for (Job& job : m_handed)
                m_jobs.push_back(std::move(job));
            m_unfinished += m_handed.size();
        }
        m_handed.clear();
        m_work.notify_all();
    }

    void run(const crypto::Key& key, unsigned writer)
    {
        const std::unique_ptr<crypto::Sealer> sealer = key ? std::make_unique<crypto::Sealer>(*key) : nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_room.notify_one();
            lock.unlock();
            job(sealer.get(), writer);
            lock.lock();
            if (--m_unfinished == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::vector<Job> m_handed; // not yet handed over; the copier's thread's own
    std::size_t m_unfinished = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
    std::unique_ptr<crypto::Sealer> m_ownSealer; // with no thread of its own
};

DriveCopy::~DriveCopy()
{
    // A batch under way ends in place; the one not sent goes.
    if (m_writers)
        m_writers->wait();
    if (m_sent.valid())
        m_sent.wait();
    dropBatch(m_batch);
    (void)flushPlaced();
}

QString DriveCopy::copyPath(const QString& original) const { return m_folder + QStringLiteral("/files") + original; }

QString DriveCopy::linkPath(const QString& original) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kLinksFolderName) + original;
}

State DriveCopy::stateOf(const QString& original, qint64 size, qint64 modifiedMs, bool link) const
{
    const QString target = link ? linkPath(original) : copyPath(original);
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    std::string folder = native(target.left(slash)).toStdString();
    if (folder != m_lookedIn) {
        // Resolved as a path is: a folder missing makes every copy in it missing.
        m_lookedInFd = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        m_lookedIn = std::move(folder);
    }
    struct stat copy {
    };
    // A copy taken away after its flush failed is still news to be written again.
    if (!link && isUnconfirmedCopy(original))
        return State::Changed;
    if (m_lookedInFd.get() < 0
        || ::fstatat(m_lookedInFd.get(), native(target.mid(slash + 1)).constData(), &copy, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(copy.st_mode))
        return State::Missing;
    const qint64 copyMs = qint64(copy.st_mtim.tv_sec) * 1000 + copy.st_mtim.tv_nsec / 1000000;
    // A plain copy left from before the profile had a key reads as changed
    // and is made again, encrypted.
    const qint64 copySize = m_key ? size + crypto::kOverhead : size;
    return copy.st_size == copySize && copyMs == modifiedMs ? State::Unchanged : State::Changed;
}

void DriveCopy::setTakenCheck(std::function<bool(const vl::guarded::Folder&)> taken)
{
    m_takenCheck = std::move(taken);
}

DriveCopy::Held DriveCopy::folderAt(const std::string& relative, bool create)
{
    const auto found = m_folders.find(relative);
    if (found != m_folders.end())
        return found->second;
    if (relative.empty()) {
        // Reached from the root once: whatever stands at that path later is not this drive folder.
        if (m_reached) {
            errno = ENOENT;
            return nullptr;
        }
        m_reached = true;
        // Never made here: a drive folder without it is not the drive that holds the profile.
        vl::guarded::Folder top
            = vl::guarded::Folder::reach(native(m_root).toStdString(), native(m_folder).toStdString());
        struct stat info {
        };
        if (!top.isOpen() || ::fstat(top.fd(), &info) != 0) {
            m_driveLost = true;
            return nullptr;
        }
        // Another person's drive put at the same place before this first
        // reach: nothing is made or written in it.
        if (m_takenCheck && m_takenCheck(top)) {
            m_driveTaken = true;
            m_driveLost = true;
            errno = EACCES;
            return nullptr;
        }
        m_device = info.st_dev;
        m_inode = info.st_ino;
        return m_folders.emplace(std::string(), std::make_shared<const vl::guarded::Folder>(std::move(top))).first->second;
    }
    const std::size_t slash = relative.rfind('/');
    const std::string above = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const Held parent = folderAt(above, create);
    if (!parent)
        return nullptr;
    const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    vl::guarded::Folder folder = parent->below(name, false);
    if (!folder.isOpen() && errno == ENOENT && create) {
        // A job cut off makes nothing more on the drive.
        if (guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return nullptr;
        }
        // Made now: its name reaches the disk with the next flush of the folder above.
        folder = parent->below(name, true);
        if (folder.isOpen())
            m_touched.insert(above);
    }
    if (!folder.isOpen())
        return nullptr;
    // A short cache whatever the shape of the home; those in use stay open with their users.
    if (m_folders.size() >= kKeptFolders)
        forgetFolders();
    return m_folders.emplace(relative, std::make_shared<const vl::guarded::Folder>(std::move(folder))).first->second;
}

void DriveCopy::forgetFolders()
{
    // The drive folder and the engine's own stay for the pass.
    for (auto it = m_folders.begin(); it != m_folders.end();)
        it = it->first.empty() || it->first == kOwnFolderName || it->first == kNextOwnFolderName ? std::next(it)
                                                                                                : m_folders.erase(it);
}

bool DriveCopy::driveStillThere()
{
    if (m_driveLost)
        return false;
    {
        const std::lock_guard<std::mutex> state(m_state);
        if (!m_reached)
            return true;
    }
    if (driveChanged().isEmpty())
        return true;
    m_driveLost = true;
    return false;
}

QString DriveCopy::driveChanged() const
{
    const vl::guarded::Folder now
        = vl::guarded::Folder::reach(native(m_root).toStdString(), native(m_folder).toStdString());
    struct stat info {
    };
    if (!now.isOpen() || ::fstat(now.fd(), &info) != 0)
        return QStringLiteral("The drive folder %1 is no longer there").arg(m_folder);
    if (info.st_dev != m_device || info.st_ino != m_inode)
        return QStringLiteral("Another drive folder now stands at %1, not the one this backup began to write to: "
                              "nothing more of this pass is written there")
            .arg(m_folder);
    return {};
}

bool DriveCopy::batchFull() const
{
    return !m_batch.empty()
        && (m_batch.size() >= batchFiles() || m_batchBytes >= kBatchBytes
            || nanosecondsSince(m_batchStarted) >= kBatchNanoseconds);
}

CopyResult DriveCopy::write(
    const QString& original, unsigned revisions, const std::atomic_bool& stop, bool link, bool keepAsRead)
{
    if (m_batch.empty()) {
        ::clock_gettime(CLOCK_MONOTONIC, &m_batchStarted);
        m_batchBytes = 0;
    }
    // Folders are made from here on: none is known missing.
    m_lookedIn.clear();
    m_lookedInFd = Fd();
    const QString target = copyPath(original);
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    const std::string copies = link ? linksFolderOf(original) : copiesFolderOf(original);
    {
        // A batch under way may be setting copies aside meanwhile.
        const std::lock_guard<std::mutex> state(m_state);
        // Both at once: what a copier cut short left in either goes before this pass writes.
        for (int which : { 0, 1 }) {
            if (!m_own[which] && !prepareOwnFolder(which))
                return failure(errno);
        }
        // A folder already found whole has no copy of another kind in its way: a file's, or a link's
        // (a link below a folder that was a link).
        if (!m_checkedFolders.contains(folder) && !clearWay(original, revisions))
            return CopyResult::Failed;
        // Made now, so that what stands in the way is said with this file;
        // reached again when the copy is put in place.
        if (!folderAt(copies, true))
            return CopyResult::Failed;
        m_checkedFolders.insert(folder);
    }
    if (!m_plainRecorded) {
        // What is there before the first encrypted copy is all the folder holds plain.
        if (PlainCopies::ensure(m_folder, *m_key) == PlainCopies::Listing::Failed)
            return failure(errno);
        m_plainRecorded = true;
    }
    Fd in;
    struct stat source {
    };
    if (link) {
        // The link's target is what its copy holds, written as a file's content is.
        std::string target;
        if (::lstat(native(original).constData(), &source) != 0 || !S_ISLNK(source.st_mode)
            || !readTarget(native(original), target))
            return CopyResult::Failed;
        in = Fd(::memfd_create("vl-link", MFD_CLOEXEC));
        if (in.get() < 0 || ::write(in.get(), target.data(), target.size()) != ssize_t(target.size())
            || ::lseek(in.get(), 0, SEEK_SET) != 0)
            return failure(errno);
        struct stat held {
        };
        if (::fstat(in.get(), &held) != 0)
            return failure(errno);
        // Looked at again after the copy as a file is: the content held, with the link's date.
        held.st_mtim = source.st_mtim;
        held.st_atim = source.st_atim;
        held.st_ctim = source.st_ctim;
        held.st_mode = S_IFREG | 0600;
        source = held;
    } else {
        // Non-blocking: a file made a pipe since the walk is refused, never waited on.
        in = Fd(::open(native(original).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (in.get() < 0 || ::fstat(in.get(), &source) != 0 || !S_ISREG(source.st_mode))
            return CopyResult::Failed;
    }
    if (!m_writers)
        m_writers = std::make_unique<Writers>(m_key, m_writerCount);
    m_batch.push_back({ original, revisions, {}, copies, nameOf(original), m_writingInto });
    m_batchBytes += qint64(source.st_size);
    Written& copy = m_batch.back(); // stays put: the batch is a deque, not touched until the writers are done
    copy.size = qint64(source.st_size);
    copy.modified = source.st_mtim;
    copy.link = link;
    copy.keepAsRead = keepAsRead;
    const int fd = in.release();
    m_writers->submit([this, &copy, fd, source, &stop](crypto::Sealer* sealer, unsigned writer) {
        const Fd in(fd);
        copy.writer = writer;
        copy.written = writeData(in.get(), source, *temporariesOf(copy), copy, sealer, stop);
    });
    return CopyResult::Copied;
}

CopyResult DriveCopy::writeData(int in, const struct stat& source, const vl::guarded::Folder& own, Written& copy,
    crypto::Sealer* sealer, const std::atomic_bool& stop)
{
    // In the engine's own folder, under a short name: never among the copies, and
    // a name of 250 bytes has its copy.
    std::string temporary;
    Fd out(own.createTemporary(temporary, 0644));
    if (out.get() < 0)
        return failure(errno);
    CopyResult result = sealer ? encrypted(in, out.get(), *sealer, copy.original, stop) : copyData(in, out.get(), stop);
    reachedPoint("copy-read");
    // What was read is the file as it stood only when nothing wrote to it meanwhile.
    struct stat after {
    };
    if (result == CopyResult::Copied
        && ((copy.link ? ::lstat(native(copy.original).constData(), &after) : ::fstat(in, &after)) != 0
            || after.st_size != source.st_size
            || after.st_mtim.tv_sec != source.st_mtim.tv_sec || after.st_mtim.tv_nsec != source.st_mtim.tv_nsec
            || after.st_ctim.tv_sec != source.st_ctim.tv_sec || after.st_ctim.tv_nsec != source.st_ctim.tv_nsec)) {
        // A file never still is kept as read, once it was copied again and again.
        if (copy.keepAsRead)
            copy.unsteady = true;
        else
            result = CopyResult::Changed;
    }
    // The copy carries the file's date and permission bits, which a restore gives back;
    // it stays readable to the engine whatever the file's bits.
    const struct timespec times[2] = { source.st_atim, source.st_mtim };
    if (result == CopyResult::Copied
        && (::fchmod(out.get(), (source.st_mode & 0777) | S_IRUSR) != 0 || ::futimens(out.get(), times) != 0))
        result = CopyResult::Failed;
    if (result != CopyResult::Copied) {
        ::unlinkat(own.fd(), temporary.c_str(), 0);
        return result;
    }
    // On its way to the disk now: the batch's flush of it then has little left to wait for.
    (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    struct stat written {
    };
    if (::fstat(out.get(), &written) != 0) {
        const int error = errno;
        ::unlinkat(own.fd(), temporary.c_str(), 0);
        return failure(error);
    }
    copy.inode = written.st_ino;
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlinkat(own.fd(), temporary.c_str(), 0);
        return failure(error);
    }
    copy.temporary = std::move(temporary);
    return CopyResult::Copied;
}

DriveCopy::Batch DriveCopy::takeBatch()
{
    if (m_writers)
        m_writers->wait();
    Batch batch;
    batch.swap(m_batch);
    return batch;
}

void DriveCopy::send()
{
    if (m_batch.empty())
        return;
    Batch batch = takeBatch();
    m_writingInto ^= 1;
    m_sent = std::async(std::launch::async, [this, batch = std::move(batch), gate = guarded::WriteGate::flag()]() mutable {
        const guarded::WriteGate carried(gate);
        return commitBatch(std::move(batch));
    });
}

std::vector<DriveCopy::Committed> DriveCopy::committed()
{
    return m_sent.valid() ? m_sent.get() : std::vector<Committed>();
}

std::vector<DriveCopy::Committed> DriveCopy::commit()
{
    std::vector<Committed> results = committed();
    for (Committed& result : commitBatch(takeBatch()))
        results.push_back(std::move(result));
    for (Committed& result : flushPlaced())
        results.push_back(std::move(result));
    return results;
}

std::vector<DriveCopy::Committed> DriveCopy::commitBatch(Batch batch)
{
    const auto written = [](const Written& copy) { return copy.written == CopyResult::Copied; };
    const bool writtenAny = std::any_of(batch.begin(), batch.end(), written);
    Flush flush;
    std::vector<Committed> results;
    if (writtenAny || !m_placed.empty()) {
        if (writtenAny)
            reachedPoint("batch-written");
        // One flush makes every copy of the batch durable, and the names the
        // batch before was given.
        flush = flushed(&batch);
        // What the batch before put in place is on the disk where it was put,
        // whatever stands at the drive folder's path now.
        results = settlePlaced(flush);
    }
    if (writtenAny && flush.result == CopyResult::Copied) {
        if (QString changed = driveChanged(); !changed.isEmpty()) {
            m_driveLost = true;
            flush = { CopyResult::Failed, changed };
        }
    }
    if (!writtenAny || flush.result != CopyResult::Copied) {
        // What this batch wrote is not on the drive: it goes, and is said failed;
        // what it could not write is said as it came.
        for (const Written& copy : batch)
            results.push_back(written(copy) ? Committed { copy.original, flush.result, flush.why }
                                            : Committed { copy.original, copy.written, {} });
        dropBatch(batch);
        return results;
    }
    reachedPoint("batch-durable");
    // In place now; on the disk with the next flush, which answers for them.
    for (const Written& copy : batch) {
        if (!written(copy)) {
            m_placed.push_back({ copy.original, copy.written, {} });
            continue;
        }
        Committed result { copy.original, CopyResult::Copied, {}, copy.unsteady };
        if (place(copy)) {
            if (m_key)
                m_placedInodes.push_back(copy.inode);
            m_placedAt.push_back({ copy.into, copy.name, copy.original, copy.inode, copy.unsteady });
        } else {
            result.result = CopyResult::Failed;
            ::unlinkat(temporariesOf(copy)->fd(), copy.temporary.c_str(), 0);
        }
        m_placed.push_back(std::move(result));
    }
    return results;
}

DriveCopy::Flush DriveCopy::flushed(const Batch* batch)
{
    // What this copier wrote, and only that: other programs writing to the
    // same disk are not waited for. Each temporary of the batch, then each
    // folder whose entries changed, reached again from the drive folder's
    // handle; a few at once, so that what is held open stays small.
    std::vector<const Written*> temporaries;
    if (batch) {
        for (const Written& copy : *batch) {
            if (copy.written == CopyResult::Copied && !copy.temporary.empty())
                temporaries.push_back(&copy);
        }
    }
    std::vector<std::string> folders;
    Held drive;
    {
        const std::lock_guard<std::mutex> state(m_state);
        folders.assign(m_touched.begin(), m_touched.end());
        m_touched.clear();
        const auto top = m_folders.find(std::string());
        drive = top == m_folders.end() ? nullptr : top->second;
    }
    // Where it can wait for little but this batch, one flush of the file system does it all.
    const auto ours = [&] {
        std::int64_t unwritten = 0;
        for (const Written* copy : temporaries) {
            const Fd file(::openat(temporariesOf(*copy)->fd(), copy->temporary.c_str(),
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.get() >= 0)
                unwritten += vl::guarded::unwrittenOf(file.get());
        }
        return unwritten;
    };
    const bool whole = (temporaries.size() + folders.size() > 1) && vl::guarded::littleUnwrittenBeside(ours);
    const auto flushOne = [&](std::size_t i) -> int {
        if (i < temporaries.size()) {
            const Written& copy = *temporaries[i];
            const Fd file(::openat(temporariesOf(copy)->fd(), copy.temporary.c_str(),
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.get() < 0 || ::fdatasync(file.get()) != 0)
                return errno ? errno : EIO;
            return 0;
        }
        const std::string& key = folders[i - temporaries.size()];
        const vl::guarded::Folder folder = key.empty() || !drive
            ? (drive ? drive->duplicate() : vl::guarded::Folder())
            : drive->below(key, false);
        // A folder gone since took what was put in it along: nothing of it is left to flush.
        if (!folder.isOpen())
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || !drive ? 0 : errno;
        return folder.sync() ? 0 : (errno ? errno : EIO);
    };
    const int fault = g_flushFault.exchange(0);
    const int error = fault != 0 ? fault
        : whole                  ? (drive && ::syncfs(drive->fd()) == 0 ? 0 : (errno ? errno : EIO))
                                 : vl::guarded::flushAll(temporaries.size() + folders.size(), flushOne);
    if (error) {
        const CopyResult result = failure(error);
        // A full drive is said as such; any other failure with its reason.
        return { result,
            result == CopyResult::DiskFull
                ? QString()
                : QStringLiteral("The copies could not be made durable on the drive at %1 (%2)")
                      .arg(m_folder, QString::fromLocal8Bit(std::strerror(error))),
            error };
    }
    return {};
}

std::vector<DriveCopy::Committed> DriveCopy::flushPlaced()
{
    return m_placed.empty() ? std::vector<Committed>() : settlePlaced(flushed());
}

void DriveCopy::dropBatch(Batch& batch)
{
    for (const Written& copy : batch) {
        if (!copy.temporary.empty())
            ::unlinkat(temporariesOf(copy)->fd(), copy.temporary.c_str(), 0);
    }
    batch.clear();
}

CopyResult DriveCopy::copy(const QString& original, unsigned revisions, const std::atomic_bool& stop)
{
    const CopyResult written = write(original, revisions, stop);
    if (written != CopyResult::Copied)
        return written;
    const std::vector<Committed> results = commit();
    return results.empty() ? CopyResult::Failed : results.back().result;
}

bool DriveCopy::prepareOwnFolder(int which)
{
    const Held own = folderAt(kOwnFolderNames[which], true);
    if (!own)
        return false;
    // Every copier holds the folder shared while its temporaries wait for their
    // batch; one that can hold it alone knows no other is writing there.
    const bool alone = ::flock(own->fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    (void)::flock(own->fd(), LOCK_SH | LOCK_NB);
    if (alone && !clearStale(own->fd(), true))
        return false;
    // Each writer but the first has a folder of its own in it: writers making
    // files side by side in one folder wait for each other.
    std::vector<Held> folders { own };
    for (unsigned writer = 1; writer < m_writerCount; ++writer) {
        const Held at = folderAt(std::string(kOwnFolderNames[which]) + "/w" + std::to_string(writer), true);
        if (!at)
            return false;
        folders.push_back(at);
    }
    m_temporaries[which] = std::move(folders);
    m_own[which] = own;
    return true;
}

bool DriveCopy::clearStale(int folder, bool below) const
{
    Fd dir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* stream = dir.get() >= 0 ? ::fdopendir(dir.get()) : nullptr;
    if (!stream)
        return false;
    dir.release();
    const std::vector<std::string> names = entriesOf(stream);
    const int fd = ::dirfd(stream);
    for (const std::string& name : names) {
        struct stat info {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && below) {
            // A writer's folder, whatever number of writers the copier that made it had.
            const Fd inner(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.get() >= 0)
                clearStale(inner.get(), false);
            continue;
        }
        // A temporary file older than this copier and no longer held is no other copier's work under way.
        if (S_ISREG(info.st_mode)
            && (info.st_ctim.tv_sec < m_started.tv_sec
                || (info.st_ctim.tv_sec == m_started.tv_sec && info.st_ctim.tv_nsec < m_started.tv_nsec))
            && !vl::guarded::isHeldByWriter(fd, name))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(stream);
    return true;
}

QString ownFolder(const QString& folder) { return folder + QLatin1Char('/') + QLatin1String(kOwnFolderName); }

QString ownRoot(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    return QFileInfo(parent).fileName() == QLatin1String("profiles") ? QFileInfo(parent).path() : clean;
}

bool isThere(const QString& folder)
{
    return vl::guarded::Folder::reach(native(ownRoot(folder)).toStdString(), native(folder).toStdString()).isOpen();
}

qint64 availableBytes(const QString& folder)
{
    QString path = folder;
    struct statvfs info {
    };
    while (::statvfs(native(path).constData(), &info) != 0) {
        if (path == QLatin1String("/") || path.isEmpty())
            return 0;
        path = QFileInfo(path).path();
    }
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

namespace {

// Removes `folder`, or with `keep` empties it but for those files of its own.
bool removeBelow(const QString& folder, const std::vector<std::string>* keep, const std::function<bool()>* stop)
{
    const QString clean = QDir::cleanPath(folder);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = native(clean.mid(slash + 1));
    if (slash < 0 || name.isEmpty() || name == "." || name == "..")
        return false;
    // Below the engine's own root, its parent is reached without following a
    // link: one on the way would lead the removal to what is not the engine's.
    const QString parentPath = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const QString root = ownRoot(clean);
    const vl::guarded::Folder parentFolder = root == clean
        ? vl::guarded::Folder::open(native(parentPath).toStdString())
        : vl::guarded::Folder::reach(native(root).toStdString(), native(parentPath).toStdString());
    Fd parent(parentFolder.isOpen() ? ::fcntl(parentFolder.fd(), F_DUPFD_CLOEXEC, 0) : -1);
    if (parent.get() < 0)
        return errno == ENOENT;
    struct stat info {
    };
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) {
        // Not a folder: left whole to the removal that follows.
        if (keep)
            return true;
        return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT;
    }
    const int dir = ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 || !emptyFolder(dir, keep ? *keep : std::vector<std::string>(), stop))
        return false;
    return keep || ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

bool removeFolder(const QString& folder) { return removeBelow(folder, nullptr, nullptr); }

bool emptyFolderBut(const QString& folder, const std::vector<std::string>& keep, const std::function<bool()>& stop)
{
    return removeBelow(folder, &keep, &stop);
}

} // namespace vl::engine::drive
