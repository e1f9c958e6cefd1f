// The copies in place whose names' flush failed, or kept as read while their
// file was written to: settled after each flush, noted in the computer's
// record so that every run writes them again and keeps none as a version.

#include "DriveCopyParts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace vl::engine::drive {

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

void forgetUnconfirmed()
{
    const std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    g_unconfirmed.clear();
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

} // namespace vl::engine::drive
