// The sealed record of the copies a drive folder held plain before its
// profile got its key (DriveCopy.h, PlainCopies).

#include "DriveCopyParts.h"

#include "ProfileRecord.h"

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vl::engine::drive {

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

} // namespace vl::engine::drive
