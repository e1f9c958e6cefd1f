#include "BackupRun.h"

#include "DriveCopy.h"
#include "Script.h"
#include "Worker.h"

#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vl::engine::run {

namespace {

struct Pending {
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool update = false;
    bool link = false; // a symbolic link, kept as one
};

// The folders walked, each with its date.
using Folders = std::vector<std::pair<QString, struct timespec>>;

std::wstring xmlText(const QString& text) { return scripting::xmlEscape(text.toStdWString()); }

std::vector<Pending> changedFiles(const Plan& plan, const drive::DriveCopy& copies, const std::atomic_bool& stop,
    Folders& folders, QStringList* unreadable = nullptr)
{
    std::vector<Pending> pending;
    const auto cannotRead = [unreadable](const QString& path) {
        if (unreadable)
            *unreadable << path;
    };
    selection::Walk walk = plan.walk;
    walk.linksAndFolders = true;
    selection::walk(
        walk, plan.rules, stop,
        [&](const selection::File& file) {
            if (file.kind == selection::File::Kind::Folder) {
                folders.emplace_back(file.path, file.modified);
                return true;
            }
            const bool link = file.kind == selection::File::Kind::Link;
            const drive::State state = copies.stateOf(file.path, file.size, file.modifiedMs, link);
            if (state != drive::State::Unchanged)
                pending.push_back({ file.path, file.size, file.modifiedMs, state == drive::State::Changed, link });
            return true;
        },
        cannotRead);
    return pending;
}

std::wstring reasonEvent(const QString& text)
{
    return L"<event type=\"sys_event\"><uri>" + xmlText(text) + L"</uri></event>";
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a chosen folder or file was not walked: not on this computer, out of
// the folder this computer backs up, or unreadable.
QString whyNotRead(const QString& path, const selection::Walk& walk)
{
    const std::string native = selection::toNative(path);
    struct stat info {
    };
    if (::lstat(native.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return QStringLiteral("%1, chosen for this backup, is not on this computer: nothing of it was backed up. "
                              "What the drive holds of it is kept.")
            .arg(path);
    if (!selection::isUnder(path, walk.localRoot))
        return QStringLiteral("%1, chosen for this backup, lies outside the folder this computer backs up (%2): "
                              "nothing of it was backed up. What the drive holds of it is kept.")
            .arg(path, walk.localRoot);
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    return error ? QStringLiteral("%1 could not be read (%2): it was not backed up.").arg(path, errorText(error))
                 : QStringLiteral("%1 could not be read: it was not backed up.").arg(path);
}

// Why a file the walk found did not reach the drive: the file itself, or
// what stands in its copy's way on the drive.
QString whyNotCopied(const QString& path, const drive::DriveCopy& copies, const QString& driveFolder)
{
    const std::string native = selection::toNative(path);
    struct stat info {
    };
    if (::lstat(native.c_str(), &info) != 0)
        return QStringLiteral("%1 went away before it could be copied: it was not backed up.").arg(path);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("The link %1 could not be written to the drive: it was not backed up.").arg(path);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is no longer a file: it was not backed up.").arg(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1 could not be read (%2): it was not backed up.").arg(path, errorText(errno));
    ::close(fd);
    // The copy goes to <drive folder>/files<path>: the first part of that way
    // that is no folder says what is in it.
    const QString copiesRoot = driveFolder + QStringLiteral("/files");
    const QString target = copies.copyPath(path);
    const QStringList parts = target.mid(driveFolder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = driveFolder;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        if (::lstat(selection::toNative(at).c_str(), &info) != 0)
            break;
        const bool last = i == parts.size() - 1;
        const QString original = at.startsWith(copiesRoot) ? at.mid(copiesRoot.size()) : at;
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("On the drive, a link stands at %1, on the way of the copy of %2, and nothing is "
                                  "written through a link: %2 was not backed up.")
                .arg(at, path);
        // A copy or a folder of copies in the way is kept as an older version first: only
        // what is no copy, or a copy that could not be kept, stays in the way.
        if (!last && S_ISREG(info.st_mode))
            return QStringLiteral("On the drive, the copy of an earlier file %1 stands where the folder of the copy "
                                  "of %2 belongs and could not be kept as an older version: %2 was not backed up.")
                .arg(original, path);
        if (!last && !S_ISDIR(info.st_mode))
            return QStringLiteral("On the drive, %1, which is neither a folder nor a copy, stands where the folder "
                                  "of the copy of %2 belongs: %2 was not backed up.")
                .arg(at, path);
        if (last && S_ISDIR(info.st_mode))
            return QStringLiteral("On the drive, a folder stands where the copy of %1 belongs and the copies in it "
                                  "could not be kept as older versions: it was not backed up.")
                .arg(path);
    }
    return QStringLiteral("%1 could not be written to the drive: it was not backed up.").arg(path);
}

// The files found never still, for the engine's life: a Backup pressed or
// live backup taken up again keeps their waits, so that each of them costs
// one copy kept as read, not the copies that find it never still again.
// Forgotten once a copy finds the file still; at most kMostFiles, the one
// whose next copy comes first dropped for a new one. Each is told by its
// profile's drive folder and its path. Kept in memory only: after a restart
// the first pass finds a file never still again, as it does a new one.
class UnsteadyFiles
{
public:
    using Clock = std::chrono::steady_clock;
    // What a look at the file finds, without reading it.
    struct Look {
        qint64 size = 0;
        struct timespec modified {
        };
        struct timespec changed {
        };
        bool operator==(const Look& other) const
        {
            return size == other.size && same(modified, other.modified) && same(changed, other.changed);
        }
        static bool same(const struct timespec& a, const struct timespec& b)
        {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        }
    };
    struct File {
        Clock::duration wait {}; // before the copy after the last one kept as read
        Clock::time_point next {}; // of that copy
        std::optional<Look> look; // at the pass before, since its last copy
        bool lookTakes = true; // a look that finds it still may copy it before its wait is over
        bool takenByLook = false; // its copy under way is one a look found it still for
    };

    static UnsteadyFiles& instance()
    {
        // Never destroyed: a run cut off at the process's exit may still ask.
        static UnsteadyFiles& files = *new UnsteadyFiles;
        return files;
    }

    // Calls `use` with the file's record when it has one; its answer, else `otherwise`.
    template <typename Use>
    auto with(const QString& key, Use use, decltype(use(std::declval<File&>())) otherwise)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.find(key);
        return found == m_files.end() ? otherwise : use(found->second);
    }
    // The file's record, made when it has none.
    template <typename Use> void update(const QString& key, Use use)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_files.find(key);
        if (found == m_files.end()) {
            if (m_files.size() >= kMostFiles) {
                m_files.erase(std::min_element(m_files.begin(), m_files.end(),
                    [](const auto& a, const auto& b) { return a.second.next < b.second.next; }));
            }
            found = m_files.emplace(key, File {}).first;
        }
        use(found->second);
    }
    void forget(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_files.erase(key);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_files.clear();
    }

private:
    static constexpr std::size_t kMostFiles = 4096;
    std::mutex m_mutex;
    std::map<QString, File> m_files;
};

std::atomic<long long> g_clockMovedMs { 0 };

// The files a run failed to copy, and what it said of each: a failure is
// said again only when the file changed or fails otherwise. And the files
// found never still, copied as they were read: each is said so once a run,
// and live backup copies it again only once a wait that doubles with each
// such copy, up to an hour, is over, or at the pass after one that found it
// as it finds it now: standing still.
class Failures
{
public:
    explicit Failures(const QString& driveFolder)
        : m_driveFolder(driveFolder)
    { }

    // False while a file never still waits for its next copy. Looks at it
    // each pass, without reading it.
    [[nodiscard]] bool due(const QString& path)
    {
        if (!unsteady(path))
            return true;
        const std::optional<UnsteadyFiles::Look> look = lookAt(path);
        const UnsteadyFiles::Clock::time_point at = now();
        return UnsteadyFiles::instance().with(
            key(path),
            [&](UnsteadyFiles::File& file) {
                // Gone, or no longer a file: its copy says what became of it.
                if (!look)
                    return true;
                const bool still = file.look && *file.look == *look;
                file.look = look;
                file.takenByLook = at < file.next && still && file.lookTakes;
                return at >= file.next || file.takenByLook;
            },
            true);
    }
    // Found never still before: its next copy is kept as read at once, not copied again and again first.
    [[nodiscard]] bool unsteady(const QString& path)
    {
        return UnsteadyFiles::instance().with(key(path), [](UnsteadyFiles::File&) { return true; }, false);
    }
    // Its copy was kept as read; true when that is news to the run.
    bool keptAsRead(const QString& path)
    {
        UnsteadyFiles::instance().update(key(path), [](UnsteadyFiles::File& file) {
            file.wait = file.wait == UnsteadyFiles::Clock::duration {} ? kFirstWait
                                                                       : std::min<UnsteadyFiles::Clock::duration>(
                                                                           file.wait * 2, kLongestWait);
            file.next = now() + file.wait;
            file.look.reset();
            // A look found it still, and the copy did not: none takes it again before its wait is over.
            file.lookTakes = !file.takenByLook;
            file.takenByLook = false;
        });
        if (m_saidUnsteady.contains(path))
            return false;
        m_saidUnsteady.insert(path);
        return true;
    }
    // Copied as it stood still: copied as any other from now on.
    void still(const QString& path) { UnsteadyFiles::instance().forget(key(path)); }

    // True when this failure is news.
    bool news(const Pending& file, const QString& why)
    {
        const Said now{ file.size, file.modifiedMs, why };
        const auto said = m_said.constFind(file.path);
        if (said != m_said.constEnd() && *said == now)
            return false;
        m_said.insert(file.path, now);
        return true;
    }
    void copied(const QString& path) { m_said.remove(path); }

private:
    // The wait after the first copy kept as read, and the longest: a file
    // written all day is copied whole a few dozen times.
    static constexpr std::chrono::minutes kFirstWait { 1 };
    static constexpr std::chrono::hours kLongestWait { 1 };

    QString key(const QString& path) const { return m_driveFolder + QLatin1Char('\n') + path; }

    static std::optional<UnsteadyFiles::Look> lookAt(const QString& path)
    {
        struct stat info {
        };
        if (::lstat(selection::toNative(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return UnsteadyFiles::Look { qint64(info.st_size), info.st_mtim, info.st_ctim };
    }

    struct Said {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        QString why;
        bool operator==(const Said& other) const
        {
            return size == other.size && modifiedMs == other.modifiedMs && why == other.why;
        }
    };
    QHash<QString, Said> m_said;
    QSet<QString> m_saidUnsteady; // its warning, once a run
    QString m_driveFolder;
};

class Copier
{
public:
    Copier(const Plan& plan, Worker& worker, Failures& failures)
        : m_plan(plan)
        , m_worker(worker)
        , m_failures(failures)
        , m_copies(plan.driveFolder, plan.key, plan.plainCopies, plan.plainListMade)
    {
        m_copies.setUnconfirmedRecord(plan.unconfirmedRecord);
        if (plan.takenAt)
            m_copies.setTakenCheck(plan.takenAt);
        if (plan.restoreMark)
            m_restoreMark = plan.restoreMark();
        m_budget = drive::availableBytes(plan.driveFolder);
        if (plan.freeSpaceLimit >= 0)
            m_budget = std::min(m_budget, plan.freeSpaceLimit);
    }

    // False when stopped. A copy is reported once it is durable on the drive,
    // with its batch; what fails is said in its place among them. A file
    // written to while it was copied is copied again once the rest are, a
    // few times, unless it then stands as its copy holds it; the last time,
    // one still changing is kept as it was read and said backed up with a
    // warning. One found so before is kept as read at its first copy, and
    // with `waits` (a live pass) copied only once its wait is over or it
    // stands still (Failures).
    bool copyAll(const std::vector<Pending>& all, const Folders& folders, bool waits)
    {
        std::vector<Pending> pending;
        std::copy_if(all.begin(), all.end(), std::back_inserter(pending),
            [this, waits](const Pending& file) { return !waits || m_failures.due(file.path); });
        bool going = copyRound(pending, true, false);
        for (int round = 1; going && !m_changed.empty() && round <= kRecopies; ++round)
            going = copyRound(stillChanged(std::exchange(m_changed, {})), false, round == kRecopies);
        if (!going)
            return false;
        report({});
        // Their dates once what was put in them is in place; none taken from
        // a walk a restore wrote beside.
        if (!restoreCame())
            m_copies.keepFolders(folders, m_plan.revisions);
        report({});
        return true;
    }

    [[nodiscard]] drive::DriveCopy& copies() { return m_copies; }
    [[nodiscard]] int copied() const { return m_copied; }

private:
    static constexpr int kRecopies = 2;

    [[nodiscard]] bool restoreCame() const
    {
        return m_plan.restoreMark && (m_restoreMark % 2 != 0 || m_plan.restoreMark() != m_restoreMark);
    }

    // Of the files written to while they were copied, those that still differ
    // from their copy, as they stand now: one put back as it was meanwhile (a
    // restore of its backed-up version) is what the drive holds already, and
    // is neither copied again nor its copy kept as a version. Every batch is
    // answered here, so the copies are looked at as they are.
    std::vector<Pending> stillChanged(std::vector<Pending> files)
    {
        std::vector<Pending> changed;
        std::vector<std::wstring> events;
        for (Pending& file : files) {
            struct stat info {
            };
            if (::lstat(selection::toNative(file.path).c_str(), &info) != 0
                || (file.link ? !S_ISLNK(info.st_mode) : !S_ISREG(info.st_mode))) {
                changed.push_back(std::move(file)); // its copy says what became of it
                continue;
            }
            file.size = qint64(info.st_size);
            file.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
            if (m_copies.stateOf(file.path, file.size, file.modifiedMs, file.link) != drive::State::Unchanged) {
                changed.push_back(std::move(file));
                continue;
            }
            m_failures.copied(file.path);
            m_failures.still(file.path);
            events.push_back(itemEvent(file.path, file.update ? L"UPDATED" : L"BACKEDUP"));
        }
        if (!events.empty())
            m_worker.post(std::move(events));
        return changed;
    }

    // With `keepAsRead`, a file written to while it is copied is kept as read.
    bool copyRound(const std::vector<Pending>& pending, bool first, bool keepAsRead)
    {
        bool going = true;
        for (const Pending& file : pending) {
            if (first && m_plan.holdAfterItems > 0 && &file - pending.data() == m_plan.holdAfterItems) {
                // What was written is reported first, so that a test sees where the stop finds the run.
                sendWriting();
                report(m_copies.commit());
                m_worker.holdUntilStopped();
            }
            if ((m_plan.itemDelayMs > 0 && !m_worker.pause(m_plan.itemDelayMs)) || m_worker.stopFlag().load()) {
                going = false;
                break;
            }
            // A drive gone fails every copy after: the pass ends here, not at the last file.
            if (driveGone(false)) {
                going = false;
                break;
            }
            if (file.size > m_budget) {
                failed(file, L"ERROR_DISK_FULL", {}, !first);
                continue;
            }
            // Past the last look for a stop before this copy: a stop from here on cuts the copy short.
            drive::reachedPoint("copy-asked");
            const drive::CopyResult result = m_copies.write(file.path, m_plan.revisions, m_worker.stopFlag(),
                file.link, keepAsRead || m_failures.unsteady(file.path));
            if (result == drive::CopyResult::Stopped) {
                going = false;
                break;
            }
            if (result == drive::CopyResult::Copied) {
                m_budget -= file.size;
                m_said.push_back({ file, {}, true });
                // Copied again, it is under way still: said so once, its final word to come.
                if (first)
                    writing(file);
            } else if (driveGone(true)) {
                // Not this file's fault: it is among those the drive's going left out.
                going = false;
                break;
            } else {
                failed(file, result, !first);
            }
            if (m_copies.batchFull()) {
                // The batch before is reported before this one is on its way, so
                // that its events go out ahead of anything of this one.
                sendWriting();
                report(m_copies.committed());
                m_copies.send();
            }
        }
        // What was written before a stop is whole: it is put in place and reported too.
        sendWriting();
        report(m_copies.commit());
        return going && !m_cutShort;
    }

    using Clock = std::chrono::steady_clock;
    // How often a pass looks whether its drive is still there while its copies go well.
    static constexpr std::chrono::milliseconds kDriveLookEvery{ 100 };

    // True once the drive folder went or another stands in its place: looked
    // at `now`, else at most every kDriveLookEvery.
    bool driveGone(bool now)
    {
        if (m_copies.driveLost())
            return true;
        const Clock::time_point at = Clock::now();
        if (!now && at - m_lookedAtDrive < kDriveLookEvery)
            return false;
        m_lookedAtDrive = at;
        return !m_copies.driveStillThere();
    }

    // A batch is reported once it is durable, a second or more after its
    // first copy was written: meanwhile each copy written is said as being
    // backed up, so that the run is seen to move. Sent a few at a time.
    static constexpr std::size_t kWritingEvents = 64;
    static constexpr std::chrono::milliseconds kWritingEvery{ 200 };

    void writing(const Pending& file)
    {
        if (m_writing.empty())
            m_writingSince = Clock::now();
        m_writing.push_back(itemEvent(file.path, file.update ? L"UPDATING" : L"BACKINGUP"));
        if (m_writing.size() >= kWritingEvents || Clock::now() - m_writingSince >= kWritingEvery)
            sendWriting();
    }

    // Before anything that reports a batch: a file is said written before it is said backed up.
    void sendWriting()
    {
        if (!m_writing.empty())
            m_worker.post(std::exchange(m_writing, {}));
    }

    // Says what became of the files, in order, up to the first whose copy
    // is not among `results` (the answers of the copies that wait, in order):
    // that one waits for a batch still under way.
    void report(const std::vector<drive::DriveCopy::Committed>& results)
    {
        auto result = results.begin();
        std::vector<std::wstring> events;
        // What the copier has to say of its own: a flush of the folders that failed, a note not saved.
        for (const QString& notice : m_copies.takeNotices())
            events.push_back(reasonEvent(notice));
        auto said = m_said.begin();
        for (; said != m_said.end(); ++said) {
            if (!said->waits) {
                std::move(said->events.begin(), said->events.end(), std::back_inserter(events));
                continue;
            }
            if (result == results.end())
                break;
            const drive::DriveCopy::Committed& done = *result++;
            const drive::CopyResult outcome = done.result;
            const QString& why = done.why;
            if (outcome == drive::CopyResult::Stopped) {
                // Cut short by the stop: neither copied nor failed, and the pass is not complete.
                m_budget += said->file.size;
                m_cutShort = true;
                continue;
            }
            if (outcome == drive::CopyResult::Changed) {
                // Neither copied nor failed yet: copied again.
                m_budget += said->file.size;
                m_changed.push_back(said->file);
                continue;
            }
            if (outcome == drive::CopyResult::Copied) {
                ++m_copied;
                m_failures.copied(said->file.path);
                if (!done.unsteady)
                    m_failures.still(said->file.path);
                else if (m_failures.keptAsRead(said->file.path))
                    events.push_back(reasonEvent(unsteadyText(said->file.path)));
                events.push_back(itemEvent(said->file.path, said->file.update ? L"UPDATED" : L"BACKEDUP"));
                continue;
            }
            m_budget += said->file.size;
            // A batch the drive's going failed (its copies never written, its
            // flush failed) is looked at here: the pass may have no copy left
            // to ask with.
            if (driveGone(true)) {
                // Lost with the drive, which the pass's end names once: not each file's own failure.
                events.push_back(itemEvent(said->file.path, L"ERROR"));
                continue;
            }
            for (std::wstring& event : finalWord(said->file, failureEvents(said->file, outcome, why), outcome, true))
                events.push_back(std::move(event));
        }
        m_said.erase(m_said.begin(), said);
        if (!events.empty())
            m_worker.post(std::move(events));
    }

    QString unsteadyText(const QString& path) const
    {
        QString text = QStringLiteral("%1 was being written while it was copied: it is backed up as it was read, "
                                      "which may hold part of a change.")
                           .arg(path);
        if (m_plan.live)
            text += QStringLiteral(" Live backup copies it again at longer and longer intervals while it is written.");
        return text + QStringLiteral(" A copy of it made while it stood still stays among its older versions until a "
                                     "copy of it standing still takes its place.");
    }

    std::vector<std::wstring> failureEvents(const Pending& file, drive::CopyResult result, const QString& reason)
    {
        if (result == drive::CopyResult::DiskFull)
            return said(file, L"ERROR_DISK_FULL", {});
        return said(file, L"ERROR", reason.isEmpty() ? whyNotCopied(file.path, m_copies, m_plan.driveFolder) : reason);
    }

    // `underWay`: the file was said being copied, and has its final word even when its failure is no news.
    void failed(const Pending& file, drive::CopyResult result, bool underWay)
    {
        m_said.push_back({ file, finalWord(file, failureEvents(file, result, {}), result, underWay), false });
    }

    // A full drive is what its status says; any other failure comes with its reason.
    void failed(const Pending& file, const wchar_t* status, const QString& why, bool underWay)
    {
        const drive::CopyResult result = std::wstring(status) == L"ERROR_DISK_FULL" ? drive::CopyResult::DiskFull
                                                                                    : drive::CopyResult::Failed;
        m_said.push_back({ file, finalWord(file, said(file, status, why), result, underWay), false });
    }

    static std::vector<std::wstring> finalWord(
        const Pending& file, std::vector<std::wstring> events, drive::CopyResult result, bool underWay)
    {
        if (events.empty() && underWay)
            events.push_back(
                itemEvent(file.path, result == drive::CopyResult::DiskFull ? L"ERROR_DISK_FULL" : L"ERROR"));
        return events;
    }

    std::vector<std::wstring> said(const Pending& file, const wchar_t* status, const QString& why)
    {
        std::vector<std::wstring> events;
        if (!m_failures.news(file, QString::fromWCharArray(status) + why))
            return events;
        if (!why.isEmpty())
            events.push_back(reasonEvent(why));
        events.push_back(itemEvent(file.path, status));
        return events;
    }

    // The files of the batch in the order they came, each with its events
    // when they are known already (a failure), none while its copy waits.
    struct Said {
        Pending file;
        std::vector<std::wstring> events;
        bool waits = false; // for its copy's batch
    };
    std::vector<Said> m_said;
    std::vector<Pending> m_changed; // written to while they were copied
    std::uint64_t m_restoreMark = 0; // as the pass began
    std::vector<std::wstring> m_writing;
    Clock::time_point m_writingSince;
    Clock::time_point m_lookedAtDrive = Clock::now();

    const Plan& m_plan;
    Worker& m_worker;
    Failures& m_failures;
    drive::DriveCopy m_copies;
    qint64 m_budget = 0;
    int m_copied = 0;
    bool m_cutShort = false; // a copy was stopped while it was written
};

std::wstring endEvent(bool complete)
{
    return std::wstring(L"<event type=\"sync_end\"><status>") + (complete ? L"COMPLETE" : L"INTERRUPTED")
        + L"</status></event>";
}

// What the drive holds in a copies folder: every copy below its "files"
// folder, counted at the size of the file it keeps, as the list of what can
// be restored shows it: with a key, a copy that starts as an encrypted one
// counts without what encryption added, any other at its size. A folder that
// cannot be read is named, and the others are counted.
class Holdings
{
public:
    // `sealed`: copies known to be encrypted ones, which are not opened to tell.
    Holdings(const QString& driveFolder, bool encrypted, const std::atomic_bool& stop,
        const drive::DriveCopy::Sealed* sealed = nullptr)
        : m_driveFolder(driveFolder)
        , m_encrypted(encrypted)
        , m_stop(stop)
        , m_sealed(sealed)
    {
    }

    // False when stopped.
    bool count()
    {
        // A named point too: a test sees what is held while the whole drive is counted.
        drive::reachedPoint("figures-count");
        const int dir = ::open(selection::toNative(m_driveFolder + QStringLiteral("/files")).c_str(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0 && errno != ENOENT)
            cannotRead(std::string(), errno);
        return (dir < 0 || countBelow(dir, std::string())) && !m_stop.load();
    }

    Figures held;
    // The folders of copies that could not be read, each with why.
    QStringList unreadable;

private:
    // Counts below the open folder `dir` (taken over and closed) of the copies of `original`.
    bool countBelow(int dir, const std::string& original)
    {
        DIR* stream = ::fdopendir(dir);
        if (!stream) {
            cannotRead(original, errno);
            ::close(dir);
            return true;
        }
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (!entry) {
                if (errno != 0)
                    cannotRead(original, errno);
                break;
            }
            const char* name = entry->d_name;
            if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                names.emplace_back(name);
        }
        const int fd = ::dirfd(stream);
        bool going = true;
        for (const std::string& name : names) {
            if (m_stop.load()) {
                going = false;
                break;
            }
            struct stat info {
            };
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const std::string path = original + '/' + name;
            if (S_ISDIR(info.st_mode)) {
                const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0)
                    cannotRead(path, errno);
                else if (!countBelow(inner, path))
                    going = false;
                if (!going)
                    break;
                continue;
            }
            if (!S_ISREG(info.st_mode))
                continue;
            qint64 size = qint64(info.st_size);
            if (m_encrypted)
                size -= known(info) ? crypto::kOverhead : overheadOf(fd, name);
            ++held.files;
            held.bytes += size;
        }
        ::closedir(stream);
        return going;
    }

    // What encryption added to the copy `name` of the folder `dir`, when it is an encrypted one.
    static qint64 overheadOf(int dir, const std::string& name)
    {
        const int copy = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (copy < 0)
            return 0;
        const bool encrypted = crypto::isEncrypted(copy);
        ::close(copy);
        return encrypted ? crypto::kOverhead : 0;
    }

    void cannotRead(const std::string& original, int error)
    {
        unreadable << QStringLiteral("%1 (%2)").arg(
            m_driveFolder + QStringLiteral("/files") + selection::fromNative(original), errorText(error));
    }

    bool known(const struct stat& info) const
    {
        return m_sealed && info.st_dev == m_sealed->device && m_sealed->inodes.count(info.st_ino) > 0;
    }

    const QString m_driveFolder;
    const bool m_encrypted;
    const std::atomic_bool& m_stop;
    const drive::DriveCopy::Sealed* m_sealed;
};

// The figures of what the drive holds after a pass, and first, when some of
// it could not be read, a word that they leave it out; none when stopped.
std::vector<std::wstring> heldOnDrive(const Plan& plan, Worker& worker, const drive::DriveCopy& copies)
{
    if (!plan.completed)
        return {};
    Holdings holdings(plan.driveFolder, bool(plan.key), worker.stopFlag(), &copies.sealed());
    if (!holdings.count())
        return {};
    std::vector<std::wstring> events;
    if (!holdings.unreadable.isEmpty())
        events.push_back(reasonEvent(QStringLiteral("The figures of what the drive holds for this profile leave out "
                                                    "what could not be read: %1. The drive may hold more than "
                                                    "they say.")
                                         .arg(holdings.unreadable.join(QStringLiteral(", ")))));
    std::wstring figures = plan.completed(worker, holdings.held.files, holdings.held.bytes);
    if (figures.empty())
        return {};
    events.push_back(std::move(figures));
    return events;
}

} // namespace

std::optional<Figures> heldOnDrive(const QString& driveFolder, bool encrypted, const std::atomic_bool& stop)
{
    Holdings holdings(driveFolder, encrypted, stop);
    if (!holdings.count())
        return std::nullopt;
    return holdings.held;
}

std::wstring itemEvent(const QString& original, const wchar_t* status)
{
    // The id reaches the copy whatever the name holds; the uri is what the
    // log shows, U+FFFD for what cannot be shown.
    return L"<event type=\"sync_item\"><id>device:" + xmlText(selection::pathText(original)) + L"</id><uri>"
        + xmlText(original) + L"</uri><status>" + status + L"</status></event>";
}

std::wstring interruptedEnd() { return endEvent(false); }

std::chrono::steady_clock::time_point now()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_clockMovedMs.load());
}

void advanceClock(std::chrono::milliseconds by) { g_clockMovedMs += by.count(); }

void forgetUnsteady()
{
    UnsteadyFiles::instance().clear();
    g_clockMovedMs = 0;
}

namespace {

// Why a pass ended when its drive went: gone, or another folder in its place.
QString driveGoneText(const Plan& plan)
{
    QString text = drive::isThere(plan.driveFolder)
        ? QStringLiteral("Another drive folder now stands at %1, not the one this backup began to write to.")
              .arg(plan.driveFolder)
        : plan.driveAway;
    text += QStringLiteral(" The backup stopped there: nothing more was copied, and what was being written when the "
                           "drive went is not on it.");
    return text + (plan.live ? QStringLiteral(" Live backup backs up the rest once the drive is back.")
                             : QStringLiteral(" The next backup copies what is missing."));
}

// Live backup after its pass: looks again every interval and copies what
// changed, until stopped. With the drive away (`away`: said already) it
// copies nothing and says so once; back, it copies what is missing.
// (`taken`: the drive's holding another profile's record said already.)
void watch(const Plan& plan, Worker& worker, Failures failures, bool away, bool taken = false)
{
    worker.watch();
    while (worker.pause(plan.liveIntervalMs)) {
        drive::reachedPoint("live-look");
        // Nothing is made, copied or said backed up with the drive away; said once.
        const bool wasAway = std::exchange(away, !drive::isThere(plan.driveFolder));
        if (away) {
            if (!wasAway)
                worker.post({ reasonEvent(QStringLiteral("Live backup copies nothing. ") + plan.driveAway) });
            continue;
        }
        const auto sayTaken = [&plan, &worker, &taken] {
            if (!std::exchange(taken, true))
                worker.post({ reasonEvent(QStringLiteral("Live backup copies nothing to ") + plan.driveFolder
                    + QStringLiteral(": the drive there holds another profile's record")) });
        };
        if (plan.driveTaken && plan.driveTaken()) {
            sayTaken();
            continue;
        }
        taken = false;
        // Its look writes nothing: a stop while it looks (a password change,
        // a log off) ends it as one between passes; it copies only as a pass.
        drive::reachedPoint("live-pass");
        Copier live(plan, worker, failures);
        Folders walked;
        const std::vector<Pending> changed = changedFiles(plan, live.copies(), worker.stopFlag(), walked);
        if (!worker.pass())
            return;
        const bool whole = live.copyAll(changed, walked, true);
        if (live.copies().driveTaken()) {
            // Another person's drive put there since the look: found as the
            // pass first reached it, so nothing was written in it.
            sayTaken();
            worker.watch();
            continue;
        }
        if (live.copies().driveLost()) {
            // Gone during the pass: said once, and watched for as when it went between passes.
            worker.post({ reasonEvent(QStringLiteral("Live backup copies nothing. ") + plan.driveAway) });
            away = true;
            worker.watch();
            continue;
        }
        if (!whole)
            return;
        // What live backup adds is in the figures too.
        if (live.copied() > 0) {
            if (std::vector<std::wstring> figures = heldOnDrive(plan, worker, live.copies()); !figures.empty())
                worker.post(std::move(figures));
        }
        worker.watch();
    }
}

} // namespace

void watchAfterRefusal(const Plan& plan, Worker& worker)
{
    watch(plan, worker, Failures(plan.driveFolder), false, true);
}

void backup(const Plan& plan, Worker& worker)
{
    const std::wstring& kind = plan.kind;
    // Live backup asked for with the drive away takes nothing now and watches for it.
    if (plan.live && !drive::isThere(plan.driveFolder)) {
        worker.watch();
        worker.postEnd({ reasonEvent(QStringLiteral("Nothing was backed up. ") + plan.driveAway
                             + QStringLiteral(" Live backup backs up once the drive is back.")),
            endEvent(false) });
        watch(plan, worker, Failures(plan.driveFolder), true);
        return;
    }
    Failures failures(plan.driveFolder);
    Copier copier(plan, worker, failures);
    QStringList unreadable;
    Folders folders;
    const std::vector<Pending> pending = changedFiles(plan, copier.copies(), worker.stopFlag(), folders, &unreadable);
    unreadable.removeDuplicates(); // a folder two rules cover
    qint64 bytes = 0;
    for (const Pending& file : pending)
        bytes += file.size;
    std::vector<std::wstring> begin{ L"<event type=\"presync_info\"><count>"
            + std::to_wstring(pending.size() + size_t(unreadable.size())) + L"</count><size>" + std::to_wstring(bytes)
            + L"</size></event>",
        L"<event type=\"presync_end\" kind=\"" + kind + L"\"/>",
        L"<event type=\"sync_begin\" kind=\"" + kind + L"\"/>" };
    // What the walk could not take (a chosen folder not on this computer
    // included) is named as failed, with the reason, not passed over.
    for (const QString& path : std::as_const(unreadable)) {
        begin.push_back(reasonEvent(whyNotRead(path, plan.walk)));
        begin.push_back(itemEvent(path, L"ERROR"));
    }
    if (const QString problem = copier.copies().unconfirmedProblem(); !problem.isEmpty())
        begin.push_back(reasonEvent(problem));
    worker.post(std::move(begin));
    // A pass whose drive went or was swapped is not complete: what stands there now is not counted.
    const bool complete = !worker.stopFlag().load() && copier.copyAll(pending, folders, false) && !copier.copies().driveLost();
    const bool driveGone = copier.copies().driveLost();
    std::vector<std::wstring> last;
    if (driveGone)
        last.push_back(reasonEvent(driveGoneText(plan)));
    last.push_back(endEvent(complete));
    if (complete) {
        for (std::wstring& event : heldOnDrive(plan, worker, copier.copies()))
            last.push_back(std::move(event));
    }
    // A live run goes on watching after a pass its drive cut short; a stopped
    // one ends, unless it was asked for during live backup, which watches again.
    const bool stopped = !complete && !driveGone;
    if (!plan.live || (stopped && !plan.watchAgain)) {
        worker.ending(); // a new run may start once these events are out
        worker.post(std::move(last));
        return;
    }
    // Its pass is over: from its end on it only watches (a log off may end it).
    worker.watch();
    worker.postEnd(std::move(last));
    if (stopped && !plan.watchAgain())
        return;
    watch(plan, worker, std::move(failures), driveGone);
}

unsigned revisionsOf(const QString& profileXml)
{
    QDomDocument document;
    document.setContent(profileXml);
    const QDomNodeList engines = document.elementsByTagName(QStringLiteral("engine"));
    return engines.isEmpty() ? 0 : engines.at(0).toElement().attribute(QStringLiteral("nbRevisionToKeep")).toUInt();
}

QString rulesOf(const QString& profileXml)
{
    QDomDocument document;
    document.setContent(profileXml);
    const QDomNodeList rules = document.elementsByTagName(QStringLiteral("syncRules"));
    if (rules.isEmpty())
        return {};
    QString text;
    QTextStream stream(&text);
    rules.at(0).save(stream, 0);
    return text;
}

} // namespace vl::engine::run
