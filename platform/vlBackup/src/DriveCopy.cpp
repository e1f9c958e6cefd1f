#include "DriveCopy.h"

#include "Selection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace vl::engine::drive {

namespace {

const QString kStampFormat = QStringLiteral("yyyyMMdd'T'hhmmss");
constexpr size_t kChunk = 64u << 20;

// Names are bytes: a name that is not UTF-8 is copied under its own bytes.
QByteArray native(const QString& path) { return QByteArray::fromStdString(selection::toNative(path)); }

class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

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
    case crypto::Outcome::Damaged: break;
    }
    return CopyResult::Failed;
}

bool isDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Empties the open folder `dir` (taken over and closed), depth first,
// working only through folder handles opened without following links.
bool emptyFolder(int dir)
{
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream))
        if (!isDot(entry->d_name))
            names.emplace_back(entry->d_name);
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

DriveCopy::DriveCopy(QString folder, crypto::Key key, bool plainCopies)
    : m_folder(std::move(folder))
    , m_key(std::move(key))
    , m_plainRecorded(!m_key || !plainCopies)
{ }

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

bool DriveCopy::ensureFolder(const QString& folder)
{
    if (m_checkedFolders.contains(folder))
        return true;
    // Each part below the drive folder must be a real folder, never a link.
    const QString relative = folder.mid(m_folder.size());
    QString path = m_folder;
    if (!QDir().mkpath(m_folder))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (m_checkedFolders.contains(path))
            continue;
        struct stat info {
        };
        if (::lstat(native(path).constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
        } else if (::mkdir(native(path).constData(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        m_checkedFolders.insert(path);
    }
    return true;
}

void DriveCopy::keepVersion(const QString& original, unsigned revisions)
{
    const QString copy = copyPath(original);
    if (revisions == 0)
        return;
    struct stat info {
    };
    if (::lstat(native(copy).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const QString folder = m_folder + QStringLiteral("/versions") + original;
    if (!ensureFolder(folder))
        return;
    const QString stamp = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).toString(kStampFormat);
    ::rename(native(copy).constData(), native(folder + QLatin1Char('/') + stamp).constData());
    QStringList stamps = selection::fileNames(folder);
    while (stamps.size() > int(revisions))
        ::unlink(native(folder + QLatin1Char('/') + stamps.takeFirst()).constData());
}

CopyResult DriveCopy::copy(const QString& original, unsigned revisions, const std::atomic_bool& stop)
{
    const QString target = copyPath(original);
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    if (!ensureFolder(folder))
        return CopyResult::Failed;
    if (!m_plainRecorded) {
        // What is there before the first encrypted copy is all the folder holds plain.
        if (!PlainCopies::ensure(m_folder))
            return failure(errno);
        m_plainRecorded = true;
    }
    // Non-blocking: a file made a pipe since the walk is refused, never waited on.
    Fd in(::open(native(original).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat source {
    };
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0 || !S_ISREG(source.st_mode))
        return CopyResult::Failed;
    const QByteArray partial = native(target + QStringLiteral(".vlpart"));
    CopyResult result = CopyResult::Failed;
    {
        constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        Fd out(::open(partial.constData(), kCreate, 0644));
        // A partial copy is left only by an interrupted engine: removed when met.
        if (out.get() < 0 && errno == EEXIST && ::unlink(partial.constData()) == 0)
            out.reset(::open(partial.constData(), kCreate, 0644));
        if (out.get() < 0)
            return failure(errno);
        result = m_key ? encrypted(in.get(), out.get(), *m_key, original, stop) : copyData(in.get(), out.get(), stop);
        // The copy carries the file's date and permission bits, which a restore gives back;
        // it stays readable to the engine whatever the file's bits.
        const struct timespec times[2] = { source.st_atim, source.st_mtim };
        if (result == CopyResult::Copied
            && (::fchmod(out.get(), (source.st_mode & 0777) | S_IRUSR) != 0 || ::futimens(out.get(), times) != 0))
            result = CopyResult::Failed;
    }
    if (result != CopyResult::Copied) {
        ::unlink(partial.constData());
        return result;
    }
    keepVersion(original, revisions);
    if (::rename(partial.constData(), native(target).constData()) != 0) {
        ::unlink(partial.constData());
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

namespace {

const QString kPlainRecord = QStringLiteral("plain-copies");
const QByteArray kPlainHeader = QByteArrayLiteral("# vlBackup: copies written plain, before the profile's key");

QString entry(const QString& original, qint64 size, qint64 modifiedSeconds)
{
    return QString::number(size) + QLatin1Char(' ') + QString::number(modifiedSeconds) + QLatin1Char(' ') + original;
}

} // namespace

QString PlainCopies::recordPath(const QString& folder) { return folder + QLatin1Char('/') + kPlainRecord; }

PlainCopies PlainCopies::found(const QString& folder)
{
    PlainCopies copies;
    for (const QString& part : { QStringLiteral("/files"), QStringLiteral("/versions") }) {
        const QString root = folder + part;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".vlpart")))
                continue;
            struct stat info {
            };
            Fd fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)
                || crypto::isEncrypted(fd.get()))
                continue;
            // A version lies at versions/<original>/<stamp>.
            QString original = path.mid(root.size());
            if (part == QLatin1String("/versions"))
                original.truncate(original.lastIndexOf(QLatin1Char('/')));
            copies.m_copies.insert(entry(original, info.st_size, info.st_mtim.tv_sec));
        }
    }
    return copies;
}

bool PlainCopies::save(const QString& folder) const
{
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(recordPath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(kPlainHeader + '\n');
    for (const QString& copy : m_copies) {
        const int second = copy.indexOf(QLatin1Char(' '), copy.indexOf(QLatin1Char(' ')) + 1);
        file.write(copy.left(second + 1).toLatin1() + copy.mid(second + 1).toUtf8().toPercentEncoding("/") + '\n');
    }
    return file.commit();
}

bool PlainCopies::ensure(const QString& folder)
{
    struct stat info {
    };
    if (::lstat(native(recordPath(folder)).constData(), &info) == 0)
        return true;
    return found(folder).save(folder);
}

PlainCopies PlainCopies::of(const QString& folder)
{
    QFile file(recordPath(folder));
    if (!file.open(QIODevice::ReadOnly)) {
        PlainCopies now = found(folder);
        if (QFileInfo(folder).isDir())
            now.save(folder);
        return now;
    }
    // Read from the drive: a line that is not "<size> <seconds> <path>" names no plain copy.
    PlainCopies copies;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(1 << 16).trimmed();
        const QList<QByteArray> parts = line.split(' ');
        bool sized = false;
        bool timed = false;
        if (parts.size() != 3)
            continue;
        const qint64 size = parts[0].toLongLong(&sized);
        const qint64 seconds = parts[1].toLongLong(&timed);
        if (sized && timed)
            copies.m_copies.insert(entry(QString::fromUtf8(QByteArray::fromPercentEncoding(parts[2])), size, seconds));
    }
    return copies;
}

bool PlainCopies::holds(const QString& original, qint64 size, qint64 modifiedSeconds) const
{
    return m_copies.contains(entry(original, size, modifiedSeconds));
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
    Fd parent(::open(
        native(slash == 0 ? QStringLiteral("/") : clean.left(slash)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
