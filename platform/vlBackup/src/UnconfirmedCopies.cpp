// The copies in place whose names' flush failed, or kept as read while their
// file was written to: noted in the computer's record so that every run
// writes them again; one whose flush failed is never kept as a version, one
// kept as read is (it was reported backed up), and the note names its last
// still copy, which stays besides the profile's count (CopyHistory.h).

#include "DriveCopyParts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace vl::engine::drive {

namespace {

// Copies in place whose flush failed, or kept as read while their file was
// written to, as long as the engine runs: "<drive folder>\0<original>".
std::mutex g_unconfirmedMutex;

std::map<std::string, DriveCopy::Noted> g_unconfirmed;

std::string unconfirmedKey(const QString& folder, const QString& original)
{
    return folder.toStdString() + '\0' + original.toStdString();
}

DriveCopy::Noted notedIn(const QString& folder, const QString& original)
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    if (g_unconfirmed.empty())
        return {};
    const auto found = g_unconfirmed.find(unconfirmedKey(folder, original));
    return found == g_unconfirmed.end() ? DriveCopy::Noted() : found->second;
}

void setNoted(const QString& folder, const QString& original, const DriveCopy::Noted& noted)
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    if (noted.standing != history::Standing::Still)
        g_unconfirmed[unconfirmedKey(folder, original)] = noted;
    else if (!g_unconfirmed.empty())
        g_unconfirmed.erase(unconfirmedKey(folder, original));
}

const std::string kUnconfirmedHeader = "# vlBackup: copies whose flush failed, to be written again\n";

// Far more than the copies of a batch or two whose flush failed: the record stays small to read.
constexpr std::uint64_t kMaxUnconfirmedBytes = 16u << 20;

} // namespace

void forgetUnconfirmed()
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    g_unconfirmed.clear();
}

void DriveCopy::setUnconfirmedRecord(std::filesystem::path record)
{
    std::map<QString, Noted> recorded;
    // "<header>" then one original a line, its bytes percent-escaped: a copy
    // whose flush failed; followed by " read" and, where there is one, the
    // escaped name of its last still copy among its versions, a copy kept as
    // read. A record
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
            const QList<QByteArray> fields = line.split(' ');
            if (line.isEmpty() || fields.front().isEmpty())
                continue;
            Noted noted { history::Standing::Unconfirmed, {} };
            if (fields.size() > 1 && fields[1] == "read") {
                noted.standing = history::Standing::KeptAsRead;
                if (fields.size() > 2)
                    noted.still = QByteArray::fromPercentEncoding(fields[2]).toStdString();
            }
            recorded[selection::fromNative(QByteArray::fromPercentEncoding(fields.front()).toStdString())] = noted;
        }
    }
    // A file no longer there has no copy to be written again: it leaves the note.
    bool forgotten = false;
    for (auto it = recorded.begin(); it != recorded.end();) {
        struct stat info {
        };
        if (::lstat(native(it->first).constData(), &info) == 0 || errno != ENOENT) {
            ++it;
            continue;
        }
        setNoted(m_folder, it->first, {});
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
        for (const auto& [original, noted] : m_recorded) {
            bytes += native(original).toPercentEncoding("/").toStdString();
            if (noted.standing == history::Standing::KeptAsRead)
                bytes += " read" + (noted.still.empty() ? std::string()
                                        : ' ' + QByteArray::fromStdString(noted.still).toPercentEncoding().toStdString());
            bytes += '\n';
        }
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

DriveCopy::Noted DriveCopy::notedOf(const QString& original) const
{
    if (Noted noted = notedIn(m_folder, original); noted.standing != history::Standing::Still)
        return noted;
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    const auto found = m_recorded.empty() ? m_recorded.end() : m_recorded.find(original);
    return found == m_recorded.end() ? Noted() : found->second;
}

bool DriveCopy::isUnconfirmedCopy(const QString& original) const
{
    return notedOf(original).standing != history::Standing::Still;
}

void DriveCopy::tell(QString notice)
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    if (std::find(m_notices.begin(), m_notices.end(), notice) == m_notices.end())
        m_notices.push_back(std::move(notice));
}

std::vector<QString> DriveCopy::takeNotices()
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return std::exchange(m_notices, {});
}

QString DriveCopy::noteNotSaved(int error) const
{
    std::filesystem::path record;
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        record = m_record;
    }
    return QStringLiteral("The note on this computer of the copies kept as read or whose flush failed, %1, could not "
                          "be written (%2): after the program starts again such a copy may pass for a good one.")
        .arg(QString::fromStdString(record.string()), QString::fromLocal8Bit(std::strerror(error ? error : EIO)));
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
        // A good copy leaves the record; one kept as read was noted there before it was put in place.
        bool changed = false;
        for (const Placed& placed : m_placedAt) {
            if (!placed.unsteady)
                changed = noteCopy(placed.original, {}) || changed;
        }
        if (changed && !guarded::WriteGate::shut() && !saveUnconfirmed())
            tell(noteNotSaved(errno));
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

bool DriveCopy::noteCopy(const QString& original, const Noted& noted)
{
    setNoted(m_folder, original, noted);
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    if (noted.standing == history::Standing::Still)
        return m_recorded.erase(original) > 0;
    const auto [at, made] = m_recorded.try_emplace(original, noted);
    if (made)
        return true;
    const bool changed = at->second.standing != noted.standing || at->second.still != noted.still;
    at->second = noted;
    return changed;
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
        changed = noteCopy(placed.original, { history::Standing::Unconfirmed, notedOf(placed.original).still })
            || changed;
    if (!changed || guarded::WriteGate::shut() || saveUnconfirmed())
        return {};
    return QStringLiteral("These copies stay on the drive but could not be noted on this computer as unconfirmed "
                          "(%1): until their files are backed up again they may pass for good copies")
        .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
}

} // namespace vl::engine::drive
