#include "DriveCopy.h"

#include "GuardedFile.h"
#include "ProfileRecord.h"
#include "Selection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::engine::drive {

namespace {

const QString kStampFormat = QStringLiteral("yyyyMMdd'T'hhmmss");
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

CopyResult encrypted(int in, int out, const crypto::DataKey& key, const QString& original, const std::atomic_bool& stop)
{
    switch (crypto::encrypt(in, out, key, original, stop)) {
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

DriveCopy::DriveCopy(QString folder, crypto::Key key, bool plainCopies, bool plainListMade)
    : m_folder(std::move(folder))
    , m_root(ownRoot(m_folder))
    , m_key(std::move(key))
    , m_plainRecorded(!m_key || !plainCopies || plainListMade)
{
    ::clock_gettime(CLOCK_REALTIME, &m_started);
}

QString DriveCopy::copyPath(const QString& original) const { return m_folder + QStringLiteral("/files") + original; }

State DriveCopy::stateOf(const QString& original, qint64 size, qint64 modifiedMs) const
{
    struct stat copy {
    };
    if (::lstat(native(copyPath(original)).constData(), &copy) != 0 || !S_ISREG(copy.st_mode))
        return State::Missing;
    const qint64 copyMs = qint64(copy.st_mtim.tv_sec) * 1000 + copy.st_mtim.tv_nsec / 1000000;
    // A plain copy left from before the profile had a key reads as changed
    // and is made again, encrypted.
    const qint64 copySize = m_key ? size + crypto::kOverhead : size;
    return copy.st_size == copySize && copyMs == modifiedMs ? State::Unchanged : State::Changed;
}

vl::guarded::Folder DriveCopy::ensureFolder(const QString& folder) const
{
    return vl::guarded::Folder::reach(native(m_root).toStdString(), native(folder).toStdString(), true);
}

bool DriveCopy::setAside(const QString& copy, const QString& original, unsigned revisions)
{
    struct stat info {
    };
    if (::lstat(native(copy).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const QString folder = m_folder + QStringLiteral("/versions") + original;
    const vl::guarded::Folder versions = ensureFolder(folder);
    const vl::guarded::Folder copies = ensureFolder(copy.left(copy.lastIndexOf(QLatin1Char('/'))));
    if (!versions.isOpen() || !copies.isOpen())
        return false;
    const QString stamp = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).toString(kStampFormat);
    const QByteArray name = native(copy.mid(copy.lastIndexOf(QLatin1Char('/')) + 1));
    if (::renameat(copies.fd(), name.constData(), versions.fd(), native(stamp).constData()) != 0)
        return false;
    (void)versions.sync();
    (void)copies.sync();
    QStringList stamps = selection::fileNames(folder);
    while (revisions > 0 && stamps.size() > int(revisions))
        ::unlink(native(folder + QLatin1Char('/') + stamps.takeFirst()).constData());
    return true;
}

bool DriveCopy::setAsideFolder(const QString& folder, const QString& original, unsigned revisions)
{
    DIR* stream = ::opendir(native(folder).constData());
    if (!stream)
        return false;
    const std::vector<std::string> names = entriesOf(stream);
    ::closedir(stream);
    bool kept = true;
    for (const std::string& name : names) {
        const QString text = QLatin1Char('/') + selection::fromNative(name);
        struct stat info {
        };
        if (::lstat(native(folder + text).constData(), &info) != 0)
            continue;
        // Anything else (a link) is no copy the engine wrote, and goes with the folder.
        if (S_ISDIR(info.st_mode))
            kept = setAsideFolder(folder + text, original + text, revisions) && kept;
        else if (S_ISREG(info.st_mode))
            kept = setAside(folder + text, original + text, revisions) && kept;
    }
    return kept;
}

bool DriveCopy::clearWay(const QString& original, unsigned revisions)
{
    // A file that became a folder: its copy stands where a folder of this one belongs.
    const QStringList parts = original.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        struct stat info {
        };
        if (::lstat(native(copyPath(at)).constData(), &info) != 0)
            break;
        if (S_ISDIR(info.st_mode))
            continue;
        if (!S_ISREG(info.st_mode) || !setAside(copyPath(at), at, revisions))
            return false;
        m_checkedFolders.clear();
        break;
    }
    return true;
}

bool DriveCopy::keepVersion(const QString& original, unsigned revisions)
{
    const QString copy = copyPath(original);
    struct stat info {
    };
    if (::lstat(native(copy).constData(), &info) != 0)
        return true;
    // A folder that became a file: the copies it held are kept as versions, whatever
    // the profile keeps of replaced copies, for they are replaced by no newer copy.
    if (S_ISDIR(info.st_mode)) {
        if (!setAsideFolder(copy, original, 0) || !removeFolder(copy))
            return false;
        m_checkedFolders.clear();
        return true;
    }
    if (revisions > 0 && S_ISREG(info.st_mode))
        setAside(copy, original, revisions);
    return true;
}

CopyResult DriveCopy::copy(const QString& original, unsigned revisions, const std::atomic_bool& stop)
{
    const QString target = copyPath(original);
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    const QByteArray name = native(target.mid(target.lastIndexOf(QLatin1Char('/')) + 1));
    if (!m_ownFolderReady && !prepareOwnFolder())
        return failure(errno);
    // A folder already found whole has no file in its way.
    if (!m_checkedFolders.contains(folder) && !clearWay(original, revisions))
        return CopyResult::Failed;
    const vl::guarded::Folder at = ensureFolder(folder);
    const vl::guarded::Folder own = ensureFolder(ownFolder(m_folder));
    if (!at.isOpen() || !own.isOpen())
        return CopyResult::Failed;
    m_checkedFolders.insert(folder);
    if (!m_plainRecorded) {
        // What is there before the first encrypted copy is all the folder holds plain.
        if (PlainCopies::ensure(m_folder, *m_key) == PlainCopies::Listing::Failed)
            return failure(errno);
        m_plainRecorded = true;
    }
    // Non-blocking: a file made a pipe since the walk is refused, never waited on.
    Fd in(::open(native(original).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat source {
    };
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0 || !S_ISREG(source.st_mode))
        return CopyResult::Failed;
    // In the engine's own folder, under a short name: never among the copies, and
    // a name of 250 bytes has its copy. Held open, and so locked, until renamed.
    std::string temporary;
    const Fd out(own.createTemporary(temporary, 0644));
    if (out.get() < 0)
        return failure(errno);
    CopyResult result
        = m_key ? encrypted(in.get(), out.get(), *m_key, original, stop) : copyData(in.get(), out.get(), stop);
    // The copy carries the file's date and permission bits, which a restore gives back;
    // it stays readable to the engine whatever the file's bits.
    const struct timespec times[2] = { source.st_atim, source.st_mtim };
    if (result == CopyResult::Copied
        && (::fchmod(out.get(), (source.st_mode & 0777) | S_IRUSR) != 0 || ::futimens(out.get(), times) != 0))
        result = CopyResult::Failed;
    // On the disk before its name is: a drive pulled after the rename keeps a whole copy.
    if (result == CopyResult::Copied && ::fsync(out.get()) != 0)
        result = failure(errno);
    if (result != CopyResult::Copied) {
        ::unlinkat(own.fd(), temporary.c_str(), 0);
        return result;
    }
    if (!keepVersion(original, revisions)
        || ::renameat(own.fd(), temporary.c_str(), at.fd(), name.constData()) != 0 || !at.sync()) {
        ::unlinkat(own.fd(), temporary.c_str(), 0);
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

bool DriveCopy::prepareOwnFolder()
{
    const vl::guarded::Folder own = ensureFolder(ownFolder(m_folder));
    if (!own.isOpen())
        return false;
    const QByteArray ownPath = native(ownFolder(m_folder));
    struct stat info {
    };
    // A temporary file older than this copier and no longer held is no other copier's work under way.
    Fd dir(::fcntl(own.fd(), F_DUPFD_CLOEXEC, 0));
    DIR* stream = dir.get() >= 0 ? ::fdopendir(dir.get()) : nullptr;
    if (!stream)
        return false;
    dir.release();
    const std::vector<std::string> names = entriesOf(stream);
    const int fd = ::dirfd(stream);
    for (const std::string& name : names) {
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && (info.st_ctim.tv_sec < m_started.tv_sec
                || (info.st_ctim.tv_sec == m_started.tv_sec && info.st_ctim.tv_nsec < m_started.tv_nsec))
            && !vl::guarded::isBeingWritten(std::filesystem::path(ownPath.toStdString()) / name))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(stream);
    m_ownFolderReady = true;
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
    // Never through a link below the drive folder.
    const auto at = vl::guarded::Folder::reach(native(ownRoot(folder)).toStdString(), native(folder).toStdString(), true);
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
