#include "DriveCopy.h"

#include "DiskFlush.h"
#include "GuardedFile.h"
#include "HeldFolders.h"
#include "ProfileRecord.h"
#include "Selection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace vl::engine::drive {

namespace {

constexpr size_t kChunk = 64u << 20;

// Names are bytes: a name that is not UTF-8 is copied under its own bytes.
QByteArray native(const QString& path) { return QByteArray::fromStdString(selection::toNative(path)); }

using vl::guarded::Fd;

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

bool isDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The names an open folder holds, but "." and "..".
std::vector<std::string> entriesOf(DIR* stream)
{
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (!isDot(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

// Empties the open folder `dir` (taken over and closed), depth first,
// working only through folder handles opened without following links.
bool emptyFolder(int dir)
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
        struct stat info {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        int flags = 0;
        if (S_ISDIR(info.st_mode)) {
            const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0 || !emptyFolder(below)) {
                emptied = false;
                continue;
            }
            flags = AT_REMOVEDIR;
        }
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

// "files/a/b" of the copy "b" of "/a/b", "versions/a/b" of its versions.
std::string copiesFolderOf(const QString& original)
{
    return "files" + native(original.left(original.lastIndexOf(QLatin1Char('/')))).toStdString();
}
std::string nameOf(const QString& original)
{
    return native(original.mid(original.lastIndexOf(QLatin1Char('/')) + 1)).toStdString();
}
std::string versionsFolderOf(const QString& original) { return "versions" + native(original).toStdString(); }
std::string linksFolderOf(const QString& original)
{
    return kLinksFolderName + native(original.left(original.lastIndexOf(QLatin1Char('/')))).toStdString();
}

// The target of the link `path`, as it is now: false when it is no link.
bool readTarget(const QByteArray& path, std::string& target)
{
    std::vector<char> bytes(4096);
    for (;;) {
        const ssize_t got = ::readlink(path.constData(), bytes.data(), bytes.size());
        if (got < 0)
            return false;
        if (std::size_t(got) < bytes.size()) {
            target.assign(bytes.data(), std::size_t(got));
            return true;
        }
        if (bytes.size() >= (std::size_t(1) << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        bytes.resize(bytes.size() * 4);
    }
}

constexpr std::size_t kStampSize = 15; // "yyyyMMddThhmmss"
constexpr unsigned long kMostSuffix = 999999999; // "<stamp>-" and nine digits

// The stamp of `seconds` in local time, a version's name.
std::string stampAt(time_t seconds)
{
    struct tm local {
    };
    char text[64] = {};
    if (!::localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// The number after "<stamp>-" in a version's name (0 for the stamp alone);
// false for a name that is no version's of that form.
bool suffixOf(const std::string& name, unsigned long& suffix)
{
    suffix = 0;
    if (name.size() == kStampSize)
        return true;
    if (name.size() < kStampSize + 2 || name.size() > kStampSize + 10 || name[kStampSize] != '-')
        return false;
    for (std::size_t i = kStampSize + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        suffix = suffix * 10 + unsigned(name[i] - '0');
    }
    return true;
}

} // namespace

std::string stampOfVersion(const std::string& name)
{
    unsigned long suffix = 0;
    if (name.size() < kStampSize || !suffixOf(name, suffix))
        return {};
    for (std::size_t i = 0; i < kStampSize; ++i) {
        if (i == 8 ? name[i] != 'T' : (name[i] < '0' || name[i] > '9'))
            return {};
    }
    return name.substr(0, kStampSize);
}

std::vector<std::string> versionsIn(int folder)
{
    struct Version {
        qint64 seconds = 0;
        unsigned long suffix = 0;
        std::string name;
        bool operator<(const Version& other) const
        {
            return std::tie(seconds, suffix, name) < std::tie(other.seconds, other.suffix, other.name);
        }
    };
    std::vector<Version> versions;
    // Opened anew: a duplicate would share the folder's place in its listing.
    Fd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
    if (!stream)
        return {};
    listed.release();
    for (std::string& name : entriesOf(stream)) {
        struct stat info {
        };
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        Version version{ qint64(info.st_mtim.tv_sec), 0, std::move(name) };
        const std::string stamp = stampOfVersion(version.name);
        if (!stamp.empty()) {
            suffixOf(version.name, version.suffix);
            // The version's date, when its name was made from it (the same
            // stamp twice an hour apart when clocks went back); else (a drive
            // copied without its dates) the time its name says.
            if (stampAt(info.st_mtim.tv_sec) != stamp) {
                struct tm local {
                };
                local.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
                local.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
                local.tm_mday = std::stoi(stamp.substr(6, 2));
                local.tm_hour = std::stoi(stamp.substr(9, 2));
                local.tm_min = std::stoi(stamp.substr(11, 2));
                local.tm_sec = std::stoi(stamp.substr(13, 2));
                local.tm_isdst = -1;
                const time_t named = std::mktime(&local);
                if (named != time_t(-1))
                    version.seconds = qint64(named);
            }
        }
        versions.push_back(std::move(version));
    }
    ::closedir(stream);
    std::sort(versions.begin(), versions.end());
    std::vector<std::string> names;
    names.reserve(versions.size());
    for (Version& version : versions)
        names.push_back(std::move(version.name));
    return names;
}

namespace {

// Copies in place whose flush failed, or kept as read while their file was
// written to: found changed, and never kept as versions, as long as the
// engine runs. "<drive folder>\0<original>".
std::mutex g_unconfirmedMutex;
std::set<std::string> g_unconfirmed;

std::string unconfirmedKey(const QString& folder, const QString& original)
{
    return folder.toStdString() + '\0' + original.toStdString();
}

bool isUnconfirmed(const QString& folder, const QString& original)
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    return !g_unconfirmed.empty() && g_unconfirmed.count(unconfirmedKey(folder, original)) > 0;
}

void setUnconfirmed(const QString& folder, const QString& original, bool unconfirmed)
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    if (unconfirmed)
        g_unconfirmed.insert(unconfirmedKey(folder, original));
    else if (!g_unconfirmed.empty())
        g_unconfirmed.erase(unconfirmedKey(folder, original));
}

const std::string kUnconfirmedHeader = "# vlBackup: copies whose flush failed, to be written again\n";
// Far more than the copies of a batch or two whose flush failed: the record stays small to read.
constexpr std::uint64_t kMaxUnconfirmedBytes = 16u << 20;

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

void forgetUnconfirmed()
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    g_unconfirmed.clear();
}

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

void DriveCopy::setUnconfirmedRecord(std::filesystem::path record)
{
    std::set<QString> recorded;
    // "<header>" then one original a line, its bytes percent-escaped. A record
    // that cannot be read names no copy: the copies it named were taken away
    // when they could be, and the next record written is whole again.
    const vl::guarded::ReadResult read = vl::guarded::read(record, kMaxUnconfirmedBytes);
    QString problem;
    if (!read.ok() && read.failure != vl::guarded::Failure::Missing)
        problem = QString::fromStdString(read.reason());
    else if (read.ok() && read.bytes.compare(0, kUnconfirmedHeader.size(), kUnconfirmedHeader) != 0)
        problem = QStringLiteral("it is damaged");
    if (read.ok() && problem.isEmpty()) {
        const QByteArray body = QByteArray::fromStdString(read.bytes.substr(kUnconfirmedHeader.size()));
        for (const QByteArray& line : body.split('\n')) {
            if (!line.isEmpty())
                recorded.insert(selection::fromNative(QByteArray::fromPercentEncoding(line).toStdString()));
        }
    }
    // A file no longer there has no copy to be written again: it leaves the note.
    bool forgotten = false;
    for (auto it = recorded.begin(); it != recorded.end();) {
        struct stat info {
        };
        if (::lstat(native(*it).constData(), &info) == 0 || errno != ENOENT) {
            ++it;
            continue;
        }
        setUnconfirmed(m_folder, *it, false);
        it = recorded.erase(it);
        forgotten = true;
    }
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        m_record = std::move(record);
        m_recorded = std::move(recorded);
        m_recordProblem = problem.isEmpty()
            ? QString()
            : QStringLiteral("The note on this computer of the copies whose flush failed, %1, could not be read (%2): "
                             "a copy it named may pass for a good one until its file changes.")
                  .arg(QString::fromStdString(m_record.string()), problem);
    }
    // One that could not be read is said once, and made again from what this engine knows.
    // A folder or a link in its place is not the engine's to replace.
    const bool damaged = !problem.isEmpty()
        && (read.failure == vl::guarded::Failure::None || read.failure == vl::guarded::Failure::TooLarge);
    if (forgotten || damaged)
        (void)saveUnconfirmed();
}

QString DriveCopy::unconfirmedProblem() const
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_recordProblem;
}

bool DriveCopy::saveUnconfirmed()
{
    std::string bytes = kUnconfirmedHeader;
    std::filesystem::path record;
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        record = m_record;
        for (const QString& original : m_recorded)
            bytes += native(original).toPercentEncoding("/").toStdString() + '\n';
    }
    if (record.empty()) {
        errno = ENOENT;
        return false;
    }
    if (bytes.size() > kMaxUnconfirmedBytes) {
        errno = EFBIG;
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(record.parent_path(), made);
    // Written beside, made durable and renamed: it holds before the copies are taken away.
    const vl::guarded::WriteResult written = vl::guarded::write(record, bytes, 0600);
    if (!written.ok())
        errno = written.error ? written.error : EIO;
    return written.ok();
}

bool DriveCopy::isUnconfirmedCopy(const QString& original) const
{
    if (isUnconfirmed(m_folder, original))
        return true;
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return !m_recorded.empty() && m_recorded.count(original) > 0;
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

bool DriveCopy::setAside(const std::string& copies, const std::string& name, const QString& original, unsigned revisions)
{
    const Held from = folderAt(copies, false);
    struct stat info {
    };
    if (!from || ::fstatat(from->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string versionsKey = versionsFolderOf(original);
    const Held versions = folderAt(versionsKey, true);
    if (!versions)
        return false;
    // Named by the second of its date; a version already there of that second
    // (a file saved twice within it, the hour repeated when clocks go back) is
    // never replaced: this one takes the next number after every one of it.
    const std::string stamp = stampAt(info.st_mtim.tv_sec);
    unsigned long next = 0;
    {
        Fd listed(::openat(versions->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
        if (!stream)
            return false;
        listed.release();
        for (const std::string& taken : entriesOf(stream)) {
            unsigned long suffix = 0;
            if (taken.compare(0, stamp.size(), stamp) == 0 && stampOfVersion(taken) == stamp && suffixOf(taken, suffix))
                next = std::max(next, suffix + 1);
        }
        ::closedir(stream);
    }
    for (;; ++next) {
        if (guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return false;
        }
        if (next > kMostSuffix) {
            errno = EEXIST;
            return false;
        }
        const std::string named = next == 0 ? stamp : stamp + '-' + std::to_string(next);
        if (::renameat2(from->fd(), name.c_str(), versions->fd(), named.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // A file system that cannot refuse to replace: the name is looked at first.
        struct stat there {
        };
        if (::fstatat(versions->fd(), named.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT || ::renameat(from->fd(), name.c_str(), versions->fd(), named.c_str()) != 0)
            return false;
        break;
    }
    m_touched.insert(versionsKey);
    reachedPoint("version-set-aside");
    // Trimmed in the folder the version went to, whatever stands at its path now, oldest first.
    const std::vector<std::string> kept = versionsIn(versions->fd());
    for (std::size_t i = 0; revisions > 0 && i + revisions < kept.size() && !guarded::WriteGate::shut(); ++i)
        ::unlinkat(versions->fd(), kept[i].c_str(), 0);
    return true;
}

bool DriveCopy::setAsideFolder(const std::string& folder, const QString& original, unsigned revisions)
{
    const Held at = folderAt(folder, false);
    Fd listed(at ? ::fcntl(at->fd(), F_DUPFD_CLOEXEC, 0) : -1);
    DIR* stream = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
    if (!stream)
        return false;
    listed.release();
    const std::vector<std::string> names = entriesOf(stream);
    ::closedir(stream);
    bool kept = true;
    for (const std::string& name : names) {
        const QString text = original + QLatin1Char('/') + selection::fromNative(name);
        struct stat info {
        };
        if (::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Anything else (a link) is no copy the engine wrote, and goes with the folder.
        if (S_ISDIR(info.st_mode))
            kept = setAsideFolder(folder + '/' + name, text, revisions) && kept;
        else if (S_ISREG(info.st_mode))
            kept = setAside(folder, name, text, revisions) && kept;
    }
    return kept;
}

bool DriveCopy::clearWay(const QString& original, unsigned revisions)
{
    // A file that became a folder: its copy stands where a folder of this one belongs.
    const QStringList parts = original.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A link that became a folder: its copy would stand in the folder's way at a restore.
    QString above;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        above += QLatin1Char('/') + parts[i];
        if (!dropLinkCopy(above))
            return false;
    }
    std::string key = "files";
    QString at;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const Held folder = folderAt(key, false);
        const std::string part = native(parts[i]).toStdString();
        at += QLatin1Char('/') + parts[i];
        struct stat info {
        };
        if (!folder || ::fstatat(folder->fd(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        if (S_ISDIR(info.st_mode)) {
            key += '/' + part;
            continue;
        }
        if (!S_ISREG(info.st_mode) || !setAside(key, part, at, revisions))
            return false;
        m_checkedFolders.clear();
        break;
    }
    return true;
}

bool DriveCopy::keepVersion(const QString& original, unsigned revisions, bool always)
{
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    const std::string folder = copiesFolderOf(original);
    const std::string name = nameOf(original);
    const Held at = folderAt(folder, false);
    struct stat info {
    };
    if (!at || ::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    // A folder that became a file: the copies it held are kept as versions, whatever
    // the profile keeps of replaced copies, for they are replaced by no newer copy.
    if (S_ISDIR(info.st_mode)) {
        const std::string gone = folder + '/' + name;
        if (!setAsideFolder(gone, original, 0) || guarded::WriteGate::shut() || !vl::guarded::removeTree(*at, name))
            return false;
        for (auto it = m_folders.begin(); it != m_folders.end();)
            it = it->first == gone || it->first.rfind(gone + '/', 0) == 0 ? m_folders.erase(it) : std::next(it);
        m_checkedFolders.clear();
        return true;
    }
    // A copy whose flush failed, or one kept as read while its file was written
    // to, holds nothing a run reported backed up still: it is only replaced,
    // and the versions before it stay.
    if (!S_ISREG(info.st_mode) || isUnconfirmedCopy(original))
        return true;
    if (always)
        return setAside(folder, name, original, revisions);
    if (revisions > 0 && !setAside(folder, name, original, revisions) && errno == ECANCELED)
        return false;
    return true;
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
        // A folder already found whole has no file in its way.
        if (!link && !m_checkedFolders.contains(folder) && !clearWay(original, revisions))
            return CopyResult::Failed;
        // Made now, so that what stands in the way is said with this file;
        // reached again when the copy is put in place.
        if (!folderAt(copies, true))
            return CopyResult::Failed;
        if (!link)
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

bool DriveCopy::replaceOtherKind(const Written& copy)
{
    const std::lock_guard<std::mutex> state(m_state);
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (copy.link) {
        m_holdsLinks = 1;
        // A file, or a folder, that became a link: what its copy was goes to its versions.
        const std::string folder = copiesFolderOf(copy.original);
        const Held at = folderAt(folder, false);
        struct stat info {
        };
        if (!at || ::fstatat(at->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (!keepVersion(copy.original, copy.revisions))
            return false;
        if (guarded::WriteGate::shut()) {
            errno = ECANCELED;
            return false;
        }
        if (::fstatat(at->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && ::unlinkat(at->fd(), copy.name.c_str(), 0) != 0 && errno != ENOENT)
            return false;
        m_touched.insert(folder);
        return true;
    }
    // A link that became a file: the copy of the link goes.
    return dropLinkCopy(copy.original);
}

bool DriveCopy::dropLinkCopy(const QString& original)
{
    if (m_holdsLinks < 0) {
        const Held top = folderAt(std::string(), false);
        struct stat info {
        };
        m_holdsLinks = top && ::fstatat(top->fd(), kLinksFolderName, &info, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    }
    if (m_holdsLinks == 0)
        return true;
    const std::string folder = linksFolderOf(original);
    const std::string name = nameOf(original);
    const Held at = folderAt(folder, false);
    struct stat info {
    };
    if (!at || ::fstatat(at->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return true;
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (::unlinkat(at->fd(), name.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    m_touched.insert(folder);
    return true;
}

void DriveCopy::keepFolders(const std::vector<std::pair<QString, struct timespec>>& folders)
{
    if (folders.empty() || m_driveLost)
        return;
    // Deepest first: a folder made in another changes that one's date.
    std::vector<std::pair<std::string, struct timespec>> keys;
    keys.reserve(folders.size());
    for (const auto& [original, modified] : folders)
        keys.emplace_back(
            "files" + (original == QLatin1String("/") ? std::string() : native(original).toStdString()), modified);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return std::count(a.first.begin(), a.first.end(), '/') > std::count(b.first.begin(), b.first.end(), '/');
    });
    bool changed = false;
    for (const auto& [original, modified] : folders) {
        // A link that became a folder, which may hold nothing: no copy of the link stands in its way.
        const std::lock_guard<std::mutex> state(m_state);
        if (original != QLatin1String("/") && !dropLinkCopy(original) && errno == ECANCELED)
            return;
    }
    for (const auto& [key, modified] : keys) {
        Held at;
        {
            const std::lock_guard<std::mutex> state(m_state);
            at = folderAt(key, true);
        }
        struct stat info {
        };
        if (!at || ::fstat(at->fd(), &info) != 0
            || (info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec))
            continue;
        if (guarded::WriteGate::shut())
            return;
        const struct timespec times[2] = { { 0, UTIME_OMIT }, modified };
        if (::futimens(at->fd(), times) == 0) {
            const std::lock_guard<std::mutex> state(m_state);
            m_touched.insert(key);
            changed = true;
        }
    }
    {
        // What was taken away in the way of the folders is flushed with their dates.
        const std::lock_guard<std::mutex> state(m_state);
        changed = changed || !m_touched.empty();
    }
    if (changed)
        (void)flushed();
}

bool DriveCopy::holdsSameFile(int folder, const std::string& name, const struct stat& existing, const Written& copy) const
{
    // A file copied again that is what its copy holds already (put back as
    // it was meanwhile, by a restore of its backed-up version) adds no version.
    if (copy.link || existing.st_mtim.tv_sec != copy.modified.tv_sec || existing.st_mtim.tv_nsec != copy.modified.tv_nsec)
        return false;
    if (existing.st_size != (m_key ? copy.size + crypto::kOverhead : copy.size))
        return false;
    // Written the same way: a plain copy left from before the key stays a version of its own.
    const Fd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return held.get() >= 0 && crypto::isEncrypted(held.get()) == bool(m_key);
}

bool DriveCopy::place(const Written& copy)
{
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    if (!replaceOtherKind(copy))
        return false;
    Held into;
    {
        // Reached again from the drive folder's handle, no link followed: a
        // batch holds no folder open for each of its copies.
        const std::lock_guard<std::mutex> state(m_state);
        into = folderAt(copy.into, false);
        if (!into)
            return false;
        m_touched.insert(copy.into);
    }
    // Most copies are new ones: their name is taken where nothing stands, with no look first.
    const int from = temporariesOf(copy)->fd();
    if (::renameat2(from, copy.temporary.c_str(), into->fd(), copy.name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    struct stat info {
    };
    // Nothing there, or a copy that is only replaced: nothing of the copier's folders changes but this name.
    // A copy kept as read never takes the place of the last one made while its file stood still.
    const bool free = ::fstatat(into->fd(), copy.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0;
    const bool keep = !free
        && (!S_ISREG(info.st_mode) || copy.unsteady
            || (copy.revisions > 0 && !holdsSameFile(into->fd(), copy.name, info, copy)));
    if (keep) {
        const std::lock_guard<std::mutex> state(m_state);
        if (!keepVersion(copy.original, copy.revisions, copy.unsteady))
            return false;
    }
    if (guarded::WriteGate::shut()) {
        errno = ECANCELED;
        return false;
    }
    return ::renameat(from, copy.temporary.c_str(), into->fd(), copy.name.c_str()) == 0;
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
                      .arg(m_folder, QString::fromLocal8Bit(std::strerror(error))) };
    }
    return {};
}

std::vector<DriveCopy::Committed> DriveCopy::settlePlaced(const Flush& flush)
{
    std::vector<Committed> results;
    results.swap(m_placed);
    if (results.empty())
        return results;
    if (flush.result == CopyResult::Copied) {
        {
            const std::lock_guard<std::mutex> state(m_state);
            m_sealed.device = m_device;
            m_sealed.inodes.insert(m_placedInodes.begin(), m_placedInodes.end());
        }
        // A good copy leaves the record; one kept as read enters it.
        bool changed = false;
        for (const Placed& placed : m_placedAt)
            changed = noteCopy(placed.original, placed.unsteady) || changed;
        if (changed && !guarded::WriteGate::shut())
            (void)saveUnconfirmed();
    } else {
        // In place, but their names not known to be on the disk: never reported copied.
        const QString unsafe = noteUnconfirmed();
        for (Committed& result : results) {
            if (result.result == CopyResult::Copied)
                result = { result.original, flush.result,
                    unsafe.isEmpty() ? flush.why : (flush.why.isEmpty() ? unsafe : flush.why + QStringLiteral(". ") + unsafe) };
        }
    }
    m_placedInodes.clear();
    m_placedAt.clear();
    reachedPoint("batch-renamed");
    return results;
}

bool DriveCopy::noteCopy(const QString& original, bool unconfirmed)
{
    setUnconfirmed(m_folder, original, unconfirmed);
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return unconfirmed ? m_recorded.insert(original).second : m_recorded.erase(original) > 0;
}

QString DriveCopy::noteUnconfirmed()
{
    // Their data was made durable before they were put in place: each stays,
    // for it may be the file's only copy now, the one it replaced gone with
    // the rename. With the source's size and date it would be found unchanged
    // and never written again, though its name may not be on the disk: the
    // computer's record, made durable, has every run, also after the program
    // started again, find it changed and never keep it as a version.
    bool changed = false;
    for (const Placed& placed : m_placedAt)
        changed = noteCopy(placed.original, true) || changed;
    if (!changed || guarded::WriteGate::shut() || saveUnconfirmed())
        return {};
    return QStringLiteral("These copies stay on the drive but could not be noted on this computer as unconfirmed "
                          "(%1): until their files are backed up again they may pass for good copies")
        .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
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

namespace {

const QString kPlainRecord = QStringLiteral("plain-copies");
// The record as an earlier engine wrote it: nothing in it can be verified.
const QByteArray kUnsealedHeader = QByteArrayLiteral("# vlBackup: copies written plain, before the profile's key\n");
const QByteArray kSealedHeader
    = QByteArrayLiteral("# vlBackup: copies written plain, before the profile's key; sealed under it\n");
const QByteArray kSealPurpose = QByteArrayLiteral("vlBackup plain-copies record");
const QByteArray kSealLine = QByteArrayLiteral("seal ");
// Far more than a record of the copies of any home: one line per copy.
constexpr std::uint64_t kMaxRecordBytes = 256u << 20;

QString entry(const QString& original, qint64 size, qint64 modifiedSeconds)
{
    return QString::number(size) + QLatin1Char(' ') + QString::number(modifiedSeconds) + QLatin1Char(' ') + original;
}

} // namespace

QString ownFolder(const QString& folder) { return folder + QLatin1Char('/') + QLatin1String(kOwnFolderName); }

QString PlainCopies::recordPath(const QString& folder) { return folder + QLatin1Char('/') + kPlainRecord; }

// Every regular file below the open folder `dir` (taken over and closed), by
// the bytes of its path, through folder handles opened without following links.
void PlainCopies::walk(int dir, const std::string& below, bool versions, bool& sawEncrypted)
{
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return;
    }
    const std::vector<std::string> names = entriesOf(stream);
    const int fd = ::dirfd(stream);
    for (const std::string& name : names) {
        struct stat info {
        };
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string path = below + '/' + name;
        if (S_ISDIR(info.st_mode)) {
            const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                walk(inner, path, versions, sawEncrypted);
            continue;
        }
        // A copy lies at files/<original>, a version at versions/<original>/<stamp>.
        const QString original = selection::fromNative(versions ? below : path);
        if (!S_ISREG(info.st_mode))
            continue;
        Fd file(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (crypto::isEncrypted(file.get())) {
            sawEncrypted = true;
            continue;
        }
        const QByteArray digest = crypto::digestOf(file.get());
        if (!digest.isEmpty() && !original.isEmpty())
            m_copies.insert(entry(original, info.st_size, info.st_mtim.tv_sec), digest);
    }
    ::closedir(stream);
}

PlainCopies PlainCopies::found(const QString& folder, bool& sawEncrypted)
{
    PlainCopies copies;
    sawEncrypted = false;
    for (const char* part : { "/files", "/versions" }) {
        const int dir = ::open((native(folder) + part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0)
            copies.walk(dir, std::string(), part == std::string("/versions"), sawEncrypted);
    }
    return copies;
}

QByteArray PlainCopies::sealed(const crypto::DataKey& key) const
{
    // "<size> <seconds> <digest> <path>", the path's bytes percent-escaped, in a steady order.
    QStringList entries = m_copies.keys();
    entries.sort();
    QByteArray out = kSealedHeader;
    for (const QString& copy : entries) {
        const int second = copy.indexOf(QLatin1Char(' '), copy.indexOf(QLatin1Char(' ')) + 1);
        out += copy.left(second + 1).toLatin1() + m_copies.value(copy).toHex() + ' '
            + native(copy.mid(second + 1)).toPercentEncoding("/") + '\n';
    }
    const QByteArray seal = crypto::authenticate(key, kSealPurpose, out);
    if (seal.isEmpty())
        return {};
    return out + kSealLine + seal.toHex() + '\n';
}

bool PlainCopies::save(const QString& folder, const crypto::DataKey& key) const
{
    const QByteArray bytes = sealed(key);
    if (bytes.isEmpty()) {
        errno = EIO;
        return false;
    }
    // Never through a link below the drive folder, nor made: the folder is the copies' own.
    const auto at = vl::guarded::Folder::reach(native(ownRoot(folder)).toStdString(), native(folder).toStdString());
    if (!at.isOpen())
        return false;
    const auto written = at.write(kPlainRecord.toStdString(), bytes.toStdString());
    if (!written.ok())
        errno = written.error ? written.error : EIO;
    return written.ok();
}

PlainCopies::Listing PlainCopies::ensure(const QString& folder, const crypto::DataKey& key)
{
    // One that is there and verifies is kept: it is what was written when the
    // first encrypted copy was.
    const bool present = vl::guarded::isPresent(native(recordPath(folder)).toStdString());
    if (present && of(folder, key, true).problem().isEmpty())
        return Listing::Kept;
    // Only the computer that gave the profile its key makes the list, from
    // the copies the folder holds plain: encrypted ones beside them were
    // written by a computer that took the key from the drive first.
    bool sawEncrypted = false;
    const PlainCopies now = found(folder, sawEncrypted);
    // Anything else in its place (a folder, a file that does not verify) is
    // not the list this computer owes: it is kept beside under a name of its own.
    if (present) {
        const auto at = vl::guarded::Folder::reach(native(ownRoot(folder)).toStdString(), native(folder).toStdString());
        if (!record::setAside(at, kPlainRecord.toStdString(), record::Kept::Damaged))
            return Listing::Failed;
    }
    return now.save(folder, key) ? Listing::Made : Listing::Failed;
}

PlainCopies PlainCopies::of(const QString& folder, const crypto::DataKey& key, bool made)
{
    PlainCopies copies;
    const auto record = vl::guarded::read(native(recordPath(folder)).toStdString(), kMaxRecordBytes);
    if (record.failure == vl::guarded::Failure::Missing) {
        // Not made yet and no encrypted copy: the engine has written only plain ones here.
        bool sawEncrypted = false;
        PlainCopies now = made ? PlainCopies() : found(folder, sawEncrypted);
        if (!made && !sawEncrypted)
            return now;
        copies.m_problem = QStringLiteral("it is missing");
        return copies;
    }
    if (!record.ok()) {
        copies.m_problem = QString::fromStdString(record.reason());
        return copies;
    }
    const QByteArray bytes = QByteArray::fromStdString(record.bytes);
    if (bytes.startsWith(kUnsealedHeader)) {
        copies.m_problem = QStringLiteral("it was written by an earlier version without a seal and cannot be verified");
        return copies;
    }
    // The seal is the last line and covers all before it.
    const int sealAt = bytes.endsWith('\n') ? bytes.lastIndexOf('\n', bytes.size() - 2) + 1 : -1;
    const QByteArray body = sealAt > 0 ? bytes.left(sealAt) : QByteArray();
    const QByteArray sealLine = sealAt > 0 ? bytes.mid(sealAt, bytes.size() - sealAt - 1) : QByteArray();
    if (!body.startsWith(kSealedHeader) || !sealLine.startsWith(kSealLine)
        || !crypto::sameBytes(QByteArray::fromHex(sealLine.mid(kSealLine.size())),
            crypto::authenticate(key, kSealPurpose, body))) {
        copies.m_problem = QStringLiteral("it is damaged or was altered");
        return copies;
    }
    for (const QByteArray& line : body.mid(kSealedHeader.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        bool sized = false;
        bool timed = false;
        const qint64 size = parts.size() == 4 ? parts[0].toLongLong(&sized) : 0;
        const qint64 seconds = parts.size() == 4 ? parts[1].toLongLong(&timed) : 0;
        const QByteArray digest = parts.size() == 4 ? QByteArray::fromHex(parts[2]) : QByteArray();
        if (!sized || !timed || digest.size() != crypto::Digest::kBytes) {
            copies.m_copies.clear();
            copies.m_problem = QStringLiteral("it is damaged");
            return copies;
        }
        const QString original = selection::fromNative(QByteArray::fromPercentEncoding(parts[3]).toStdString());
        copies.m_copies.insert(entry(original, size, seconds), digest);
    }
    return copies;
}

const QByteArray* PlainCopies::digestOf(const QString& original, qint64 size, qint64 modifiedSeconds) const
{
    const auto found = m_copies.constFind(entry(original, size, modifiedSeconds));
    return found == m_copies.constEnd() ? nullptr : &found.value();
}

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

bool removeFolder(const QString& folder)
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
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT;
    const int dir = ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 || !emptyFolder(dir))
        return false;
    return ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace vl::engine::drive
