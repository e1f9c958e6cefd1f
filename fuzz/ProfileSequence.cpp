#include "ProfileSequence.h"

#include "ForkedChild.h"

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator64>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

// Made to fail a backup's flush where the engine offers it; a build without
// it backs up without that failure.
extern "C" void vlBackupControl_FailNextFlush(int error) __attribute__((weak));

namespace vl::sequence {

namespace {

constexpr wchar_t kSuccess[] = L"<result><status>SUCCESS</status></result>";
// A computer whose data folder holds no record of the profile yet.
constexpr int kNoRecord = -1;
// The person's files the steps change, below the home; each may become a
// folder holding kInner, and a file again.
const char* const kFiles[] = { "Letters/letter.txt", "Letters/note.txt", "Photos/beach.jpg", "Photos/2024" };
constexpr int kFileCount = 4;
const char kInner[] = "inner.txt";
// Where in a backup the drive may be pulled out.
const char* const kPullPoints[] = { "batch-written", "batch-durable", "batch-renamed", "version-set-aside" };
// The versions a profile keeps, by the bits 1-2 of the first byte (3 is the engine's own number).
constexpr unsigned kVersionsKept[] = { 3, 1, 2, 4 };
// Live backup looks for changes this often during a sequence.
constexpr int kLiveIntervalMs = 20;
// Waits for the engine, long enough on a loaded machine, short enough for a fuzzer.
constexpr int kWaitSeconds = 60;
// Live backup takes a change within a few of its looks; a loaded machine's flushes are slow.
constexpr int kLiveWaitSeconds = kWaitSeconds;
// The calls a window makes while a job runs (the poll, a start or a stop of
// a job, log off) never wait for the job, which a step holds for seconds:
// one that spends more than kPromptWaitMs asleep (its wall time less its
// thread's processor time and its time queued for a processor, which a
// loaded machine stretches at will) waited for a lock, the job or the disk;
// a call that waits for a held job sleeps 3.5 s or more. Its own work
// (records read, under the sanitizers) counts against kPromptCallMs.
// VL_SEQUENCE_TIMES says the slowest of each.
constexpr qint64 kPromptWaitMs = 500;
constexpr qint64 kPromptCallMs = 1000;
const char* const kPromptCalls[] = { "vlBackup_GetEvents", "vlBackup_StartSync", "vlBackup_StopSync",
    "vlBackup_StartRestore", "vlBackup_StopRestore", "vlBackup_StartSizeEstimator", "vlBackup_StopSizeEstimator",
    "vlBackup_LogOffCurrentProfile" };
// Every other call (a key derived, records read and written under the lock
// of this computer's engines) neither sleeps nor works longer than this,
// whatever a job does beside it; its time queued for a processor is the machine's.
constexpr qint64 kAnyCallMs = 20000;
// Where a step holds a pass while it asks for more: its copies written as
// temporaries, or the profile's records about to be written at its end.
const char* const kHoldPoints[] = { "batch-written", "record-write" };
// Long enough for the engine's old give-up of a stopped job (3 s) to have passed.
constexpr int kPastGiveUpMs = 3500;
// A held pass goes on by itself past this: a call that waits for it fails, it does not hang.
constexpr int kHoldMostMs = 8000;

std::wstring wide(const QString& text) { return text.toStdWString(); }
std::string narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// A path or name as a program started beside the sequence takes it.
std::string local(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::wstring typeOf(const std::wstring& event)
{
    const auto start = event.find(L"type=\"");
    if (start == std::wstring::npos)
        return {};
    const auto end = event.find(L'"', start + 6);
    return event.substr(start + 6, end - start - 6);
}

// The run kind a "presync_begin" names.
std::wstring kindOf(const std::wstring& event)
{
    const auto start = event.find(L"kind=\"");
    if (start == std::wstring::npos)
        return {};
    const auto end = event.find(L'"', start + 6);
    return event.substr(start + 6, end - start - 6);
}

std::wstring elementOf(const std::wstring& event, const std::wstring& name)
{
    const std::wstring open = L"<" + name + L">";
    const auto start = event.find(open);
    if (start == std::wstring::npos)
        return {};
    const auto end = event.find(L"</" + name + L">", start);
    return end == std::wstring::npos ? std::wstring() : event.substr(start + open.size(), end - start - open.size());
}

bool holds(const std::vector<std::wstring>& events, const std::wstring& type, const std::wstring& part = {})
{
    return std::any_of(events.begin(), events.end(), [&](const std::wstring& event) {
        return typeOf(event) == type && event.find(part) != std::wstring::npos;
    });
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A file written whole where it was, with its date: what a walk sees is the old file or the new one.
bool writeFile(const QString& path, const QByteArray& content, const QString& scratch, qint64 modifiedMs = -1)
{
    QDir().mkpath(QFileInfo(path).path());
    QDir().mkpath(QFileInfo(scratch).path());
    {
        QFile file(scratch);
        // Written out before it is dated: the date of a later write would be now.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
            || !file.flush())
            return false;
        if (modifiedMs >= 0
            && !file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs), QFileDevice::FileModificationTime))
            return false;
    }
    return ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) == 0;
}

std::string quoted(const QByteArray& content) { return "\"" + content.trimmed().toStdString() + "\""; }

// What a run said of the person's files, for one path below the home.
struct Reported {
    // The contents said backed up, oldest first.
    std::vector<QByteArray> contents;
    // The drive's copy at the path is the newest of them (not set aside
    // since, as a folder put in its place, or by a failure).
    bool current = false;
};

class Sequence
{
public:
    explicit Sequence(std::string secondEngine)
        : m_secondEngine(std::move(secondEngine))
    { }

    ~Sequence()
    {
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        if (m_agent) {
            m_agent->closeWrite();
            if (!m_agent->waitForFinished(kWaitSeconds * 1000))
                m_agent->kill();
        }
    }

    std::string run(const std::uint8_t* bytes, std::size_t size)
    {
        if (!m_root.isValid())
            return "no temporary folder";
        m_started.start();
        // The person's files are at the same place on both computers (as
        // /home/<person> is): either backs them up.
        for (int c = 0; c < 2; ++c) {
            m_computers[c].data = m_root.path() + QStringLiteral("/computer%1/data").arg(c);
            m_computers[c].home = m_root.path() + QStringLiteral("/home");
        }
        m_home = m_computers[0].home;
        QDir().mkpath(m_home);
        // The drive is mounted at one place; pulled out, it waits in the pocket.
        m_drive = m_root.path() + QStringLiteral("/drive");
        m_pocket = m_root.path() + QStringLiteral("/pocket/drive");
        QDir().mkpath(m_drive);
        QDir().mkpath(QFileInfo(m_pocket).path());
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        m_clockStart = start.toSecsSinceEpoch() * 1000;
        begin(size > 0 ? bytes[0] : 0);
        for (std::size_t at = 1; at < size && m_failure.empty(); ++at) {
            step(bytes[at]);
            checkAll();
        }
        if (m_failure.empty())
            finish();
        stopAgent();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        // Live backup ends only when stopped: nothing of the engine's writes
        // into the temporary folder once it is being removed.
        stopSync(L"live");
        vlBackupControl_WaitForWork(kWaitSeconds * 1000);
        // Whatever came after the last step is in order too, and every job asked for has ended.
        if (m_failure.empty()) {
            events();
            checkSettled();
        }
        vlBackupControl_Reset();
        if (m_times)
            for (const auto& [function, ms] : m_slowest)
                std::fprintf(stderr, "slowest answer: %s %lld ms, longest wait %lld ms\n", function.c_str(),
                    ms.first, ms.second);
        if (m_failure.empty())
            return {};
        std::string steps;
        for (const auto& line : m_log)
            steps += "  " + line + "\n";
        return "after the steps\n" + steps + m_failure;
    }

private:
    struct Computer {
        QString data;
        QString home;
        // The generation of the password its record holds (kNoRecord: none yet).
        int generation = kNoRecord;
    };

    void fail(const std::string& what)
    {
        if (m_failure.empty())
            m_failure = what;
    }

    void log(const std::string& line)
    {
        m_log.push_back(line);
        if (m_trace)
            std::fprintf(stderr, "%lld ms, step: %s\n", qint64(m_started.elapsed()), line.c_str());
    }

    // --- Events -----------------------------------------------------------

    // The events not handed out yet: those a wait read past the one it
    // waited for (taken into the model already), then the engine's.
    std::vector<std::wstring> events()
    {
        std::vector<std::wstring> events = std::exchange(m_unread, {});
        const std::size_t known = events.size();
        const std::wstring answer = timed("vlBackup_GetEvents", [] { return vlBackup_GetEvents(1000); });
        for (std::size_t at = answer.find(L"<event "); at != std::wstring::npos; at = answer.find(L"<event ", at + 1))
            events.push_back(answer.substr(at, answer.find(L"<event ", at + 1) - at));
        for (std::size_t i = known; i < events.size(); ++i) {
            order(events[i]);
            absorb(events[i]);
        }
        return events;
    }

    // Keeps the events of a batch past `last` for the next read.
    void keepAfter(std::vector<std::wstring>& batch, std::size_t last)
    {
        m_unread.assign(std::make_move_iterator(batch.begin() + std::ptrdiff_t(last) + 1),
            std::make_move_iterator(batch.end()));
    }

    // --- Calls ------------------------------------------------------------

    // A call of the engine, timed; its answer copied at once.
    template <typename Call>
    std::wstring timed(const char* function, Call&& call)
    {
        const auto began = std::chrono::steady_clock::now();
        const ThreadTimes before = threadTimes();
        const wchar_t* answer = call();
        std::wstring copy = answer ? answer : L"";
        const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - began).count();
        const ThreadTimes after = threadTimes();
        // What the call did not spend working itself nor waiting for the
        // processor on a loaded machine: waiting for a lock, a job or the disk.
        const qint64 workedUs = after.cpuUs - before.cpuUs;
        const qint64 waitedMs = std::max<qint64>(0, us - workedUs - (after.queuedUs - before.queuedUs)) / 1000;
        const qint64 ms = us / 1000;
        auto& [slowest, longestWait] = m_slowest[function];
        slowest = std::max(slowest, ms);
        longestWait = std::max(longestWait, waitedMs);
        const bool prompt = std::any_of(std::begin(kPromptCalls), std::end(kPromptCalls),
            [&](const char* name) { return std::strcmp(name, function) == 0; });
        const qint64 mostWaitMs = prompt ? kPromptWaitMs : kAnyCallMs;
        const qint64 mostWorkMs = prompt ? kPromptCallMs : kAnyCallMs;
        if (waitedMs > mostWaitMs || workedUs / 1000 > mostWorkMs)
            fail(std::string(function) + " took " + std::to_string(ms) + " ms, " + std::to_string(waitedMs)
                + " ms of it waiting, " + std::to_string(workedUs / 1000) + " ms working"
                + (m_holding.load() ? ", while a pass was held at " + std::string(m_holdAt.load()) : std::string()));
        return copy;
    }

    // The calling thread's processor time and its time queued for a
    // processor, as the scheduler counts them; without its statistics,
    // nothing is counted as queued.
    struct ThreadTimes {
        qint64 cpuUs = 0;
        qint64 queuedUs = 0;
    };
    static ThreadTimes threadTimes()
    {
        ThreadTimes times;
        timespec now {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        times.cpuUs = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
        std::ifstream stat("/proc/thread-self/schedstat");
        unsigned long long runNs = 0, queuedNs = 0;
        if (stat >> runNs >> queuedNs)
            times.queuedUs = qint64(queuedNs / 1000);
        return times;
    }

    // A run asked for: said SUCCESS, its begin and end are awaited in the order asked.
    std::wstring startSync(const wchar_t* kind)
    {
        const std::wstring answer = timed("vlBackup_StartSync", [&] { return vlBackup_StartSync(kind); });
        if (answer == kSuccess)
            m_runsAsked.push_back(kind);
        return answer;
    }

    void stopSync(const wchar_t* kind)
    {
        timed("vlBackup_StopSync", [&] { return vlBackup_StopSync(kind); });
    }

    std::wstring readProfile()
    {
        return timed("vlBackup_ReadProfile", [&] { return vlBackup_ReadProfile(m_profile.c_str()); });
    }

    std::wstring updateProfile(const std::wstring& xml)
    {
        return timed("vlBackup_UpdateCurrentProfile", [&] { return vlBackup_UpdateCurrentProfile(xml.c_str()); });
    }

    // --- The order of jobs ------------------------------------------------

    // A run's begin and end are its own: a begin comes after the end of the
    // run before, for the run asked for next; a restore's likewise; a size
    // estimate ends once; log off is never said inside a run.
    void order(const std::wstring& event)
    {
        const std::wstring type = typeOf(event);
        m_lately.push_back(narrow(type));
        if (m_lately.size() > 24)
            m_lately.erase(m_lately.begin());
        const auto wrong = [&](const std::string& what) {
            std::string lately;
            for (const auto& said : m_lately)
                lately += " " + said;
            fail(what + " (the last events, oldest first:" + lately + ")");
        };
        if (type == L"presync_begin") {
            const std::wstring kind = kindOf(event);
            if (m_inRun)
                return wrong(
                    "a " + narrow(kind) + " run began before the " + narrow(m_runKind) + " run before it ended");
            m_inRun = true;
            m_runKind = kind;
            if (!m_runsAsked.empty() && m_runsAsked.front() == kind)
                m_runsAsked.pop_front();
            // Live backup begins again by itself after a password change.
            else if (!(kind == L"live" && m_live))
                return wrong("a " + narrow(kind) + " run began that was not asked for next"
                    + (m_runsAsked.empty() ? std::string() : " (next asked: " + narrow(m_runsAsked.front()) + ")"));
        } else if (type == L"sync_end") {
            if (!m_inRun)
                return wrong("a run's end came with no begin before it");
            m_inRun = false;
        } else if (type == L"copy_begin") {
            if (m_inRestore)
                return wrong("a restore began before the restore before it ended");
            if (m_restoresAsked == 0)
                return wrong("a restore began that was not asked for");
            m_inRestore = true;
        } else if (type == L"copy_end") {
            // A restore stopped before its turn says its end only.
            if (m_restoresAsked == 0)
                return wrong("a restore's end came with no restore asked for");
            --m_restoresAsked;
            m_inRestore = false;
        } else if (type == L"size_end") {
            if (m_estimatesAsked == 0)
                return wrong("a size estimate's end came with no estimate asked for, or twice");
            --m_estimatesAsked;
        } else if (type == L"logoff_begin_event" || type == L"logoff_end_event") {
            if (m_inRun)
                return wrong("log off was said inside the " + narrow(m_runKind) + " run's begin and end");
        }
    }

    // Every job asked for has said its begin and end.
    void checkSettled()
    {
        if (!m_runsAsked.empty())
            fail("a " + narrow(m_runsAsked.front()) + " run asked for never began");
        else if (m_inRun)
            fail("the " + narrow(m_runKind) + " run never said its end");
        else if (m_restoresAsked > 0)
            fail("a restore asked for never said its end");
        else if (m_estimatesAsked > 0)
            fail("a size estimate asked for never said its end");
    }

    // The events until every job asked for has ended, or a minute.
    std::vector<std::wstring> settle()
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline && m_failure.empty()) {
            for (auto& event : events())
                all.push_back(std::move(event));
            if (m_runsAsked.empty() && !m_inRun && m_restoresAsked == 0 && m_estimatesAsked == 0)
                return all;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        checkSettled();
        return all;
    }

    void forgetOrder()
    {
        m_runsAsked.clear();
        m_inRun = false;
        m_inRestore = false;
        m_restoresAsked = 0;
        m_estimatesAsked = 0;
    }

    // What a run says of a file goes into the model as it comes.
    void absorb(const std::wstring& event)
    {
        if (typeOf(event) != L"sync_item")
            return;
        const QString path = QString::fromStdWString(elementOf(event, L"uri"));
        if (!path.startsWith(m_home + QLatin1Char('/')))
            return;
        const QString relative = path.mid(m_home.size() + 1);
        const std::wstring status = elementOf(event, L"status");
        if (relative == m_appending && (status == L"BACKEDUP" || status == L"UPDATED")) {
            // Copied as it was read while written: what the copy holds is no
            // content the step knows, but it was said backed up, so it takes
            // its place among the versions the drive keeps.
            m_failedNow.erase(relative);
            displaced(relative);
            m_changed.erase(relative);
            ++m_appendedReports;
            Reported& reported = m_reported[relative];
            reported.contents.push_back(QByteArray());
            reported.current = true;
            return;
        }
        if (status == L"BACKEDUP" || status == L"UPDATED") {
            m_failedBefore.erase(relative);
            m_failedNow.erase(relative);
            displaced(relative);
            Reported& reported = m_reported[relative];
            reported.contents.push_back(readFile(path));
            reported.current = true;
            m_changed.erase(relative);
            if (m_runBegunAway)
                m_saidAway.push_back(relative.toStdString());
        } else {
            m_failedNow.insert(relative);
            displaced(relative);
        }
    }

    // The copy at `relative`, and those of the files above and below it, may
    // have been set aside: their newest content is then among the versions.
    void displaced(const QString& relative)
    {
        for (auto& [path, reported] : m_reported) {
            if (path == relative || relative.startsWith(path + QLatin1Char('/'))
                || path.startsWith(relative + QLatin1Char('/')))
                reported.current = false;
        }
    }

    // The events until one of `type`, or a minute.
    std::vector<std::wstring> eventsUntil(const std::wstring& type)
    {
        std::vector<std::wstring> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::wstring> batch = events();
            for (std::size_t i = 0; i < batch.size(); ++i) {
                all.push_back(batch[i]);
                if (typeOf(all.back()) == type) {
                    keepAfter(batch, i);
                    return all;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        fail("no " + narrow(type) + " event came");
        return all;
    }

    // The events of the run of `kind` just asked for, up to its end: a
    // "sync_end" that follows no other kind's beginning.
    std::vector<std::wstring> runEvents(const std::wstring& kind)
    {
        std::vector<std::wstring> all;
        std::wstring begun;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::wstring> batch = events();
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const std::wstring type = typeOf(batch[i]);
                if (type == L"presync_begin")
                    begun = batch[i].find(L"kind=\"" + kind + L"\"") != std::wstring::npos ? kind : L"other";
                const bool end = type == L"sync_end" && begun != L"other";
                all.push_back(batch[i]);
                if (end) {
                    keepAfter(batch, i);
                    return all;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        fail("the " + narrow(kind) + " run did not end");
        return all;
    }

    static std::string said(const std::vector<std::wstring>& events)
    {
        std::string text;
        for (const auto& event : events)
            if (typeOf(event) == L"sys_event" || event.find(L"ERROR") != std::wstring::npos)
                text += "\n  " + narrow(event);
        return text;
    }

    // --- The drive --------------------------------------------------------

    static bool rename(const QString& from, const QString& to)
    {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    // Pulled out: the drive goes to the pocket; its mount folder stays, empty, or goes.
    void unplug(bool mountLeft)
    {
        if (m_present && !rename(m_drive, m_pocket))
            return fail("the drive could not be pulled out: " + std::string(std::strerror(errno)));
        m_present = false;
        if (mountLeft)
            QDir().mkdir(m_drive);
        else if (QFileInfo(m_drive).isDir() && QDir(m_drive).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            QDir().rmdir(m_drive);
        m_mountLeft = mountLeft;
        m_liveSure = false;
    }

    // Plugged back at its mount folder, which must hold nothing of the engine's.
    void plug()
    {
        if (m_present)
            return;
        if (QFileInfo::exists(m_drive)) {
            if (!QFileInfo(m_drive).isDir()
                || !QDir(m_drive).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                return fail("while the drive was away, " + m_drive.toStdString()
                    + ", where it is mounted, was written to: " + tree(m_drive).toStdString());
            QDir().rmdir(m_drive);
        }
        if (!rename(m_pocket, m_drive))
            return fail("the drive could not be plugged back: " + std::string(std::strerror(errno)));
        m_present = true;
        m_mountLeft = false;
    }

    static void pullOut(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        if (std::strcmp(point, sequence->m_pullAt) != 0 || sequence->m_pulled.exchange(true))
            return;
        // On the engine's own thread, as the person pulls the drive out mid-run.
        (void)rename(sequence->m_drive, sequence->m_pocket);
    }

    // Live backup's pass held where its copies are written, until a backup is asked (or a while).
    static void holdLivePass(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        if (std::strcmp(point, "batch-written") != 0 || sequence->m_caught.exchange(true))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!sequence->m_asked.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // A change of the letter that live backup is copying now; false when it never copied it.
    bool catchLivePass()
    {
        m_caught = false;
        m_asked = false;
        vlBackupControl_SetCopyPointHook(&Sequence::holdLivePass, this);
        writeOwn(changeable(0), 1);
        rebase();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLiveWaitSeconds);
        while (!m_caught.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_caught.load())
            return true;
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        fail("live backup did not begin to copy the change of " + changeable(0).toStdString() + " within "
            + std::to_string(kLiveWaitSeconds) + " s");
        return false;
    }

    // Holds the first of the engine's threads to reach the point a step
    // chose, until the step lets it go (a minute at most); with m_pullNext,
    // pulls the drive out at the next batch written after that.
    static void holdHere(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        // A record written on the caller's own thread (a save) is not a pass.
        if (std::this_thread::get_id() == sequence->m_caller)
            return;
        if (sequence->m_pullNext.load() && sequence->m_released.load() && std::strcmp(point, "batch-written") == 0
            && !sequence->m_pulled.exchange(true)) {
            (void)rename(sequence->m_drive, sequence->m_pocket);
            return;
        }
        const char* at = sequence->m_holdAt.load();
        if (!at || std::strcmp(point, at) != 0 || sequence->m_reached.exchange(true))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMostMs);
        while (!sequence->m_released.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Lets the held pass go on.
    void release()
    {
        m_released = true;
        m_holding = false;
    }

    // --- Outside the data folders and the drive ---------------------------

    // Everything below the temporary folder but the data folders, the
    // drive where it is mounted, the pulled-out drive and the new computer.
    std::map<QString, QString> outside() const
    {
        std::map<QString, QString> found;
        namespace fs = std::filesystem;
        const fs::path root = QFile::encodeName(m_root.path()).toStdString();
        std::set<fs::path> skipped{ root / "computer0" / "data", root / "computer1" / "data", root / "pocket",
            root / "new-computer", root / "scratch", root / "restored" };
        if (m_present)
            skipped.insert(root / "drive");
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            if (skipped.count(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            struct stat info {
            };
            if (::lstat(it->path().c_str(), &info) != 0)
                continue;
            QString what;
            if (S_ISDIR(info.st_mode))
                what = QStringLiteral("folder");
            else if (S_ISREG(info.st_mode))
                what = QStringLiteral("file of %1 bytes, modified %2.%3")
                           .arg(info.st_size)
                           .arg(info.st_mtim.tv_sec)
                           .arg(info.st_mtim.tv_nsec);
            else
                what = QStringLiteral("neither file nor folder");
            found[QString::fromStdString(it->path().lexically_relative(root).string())] = what;
        }
        return found;
    }

    // After the sequence's own changes: what stands outside now is expected.
    void rebase() { m_outside = outside(); }

    void checkOutside()
    {
        const auto now = outside();
        if (now == m_outside)
            return;
        std::string what;
        for (const auto& [path, kind] : now) {
            const auto was = m_outside.find(path);
            if (was == m_outside.end())
                what += "\n  made: " + path.toStdString() + " (" + kind.toStdString() + ")";
            else if (was->second != kind)
                what += "\n  changed: " + path.toStdString() + " (" + kind.toStdString() + ")";
        }
        for (const auto& [path, kind] : m_outside)
            if (!now.count(path))
                what += "\n  removed: " + path.toStdString();
        fail("something was written outside the data folders, the drive and the restore's destination ("
            + std::string(m_present ? "the drive plugged in" : "the drive away") + "):" + what);
    }

    static QString tree(const QString& folder)
    {
        QStringList names;
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path root = QFile::encodeName(folder).toStdString();
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            names << QString::fromStdString(it->path().lexically_relative(root).string());
        return names.isEmpty() ? QStringLiteral("(nothing)") : names.join(QStringLiteral(", "));
    }

    // --- The engine -------------------------------------------------------

    void start(int computer, bool present, bool mountLeft = false)
    {
        if (m_agent && m_agentOn != computer)
            stopAgent();
        vlBackupControl_Reset();
        forgetOrder();
        m_live = false;
        if (present)
            plug();
        else
            unplug(mountLeft);
        const Computer& at = m_computers[computer];
        writeFile(at.data + QStringLiteral("/engine.ini"), "home=" + QFile::encodeName(at.home) + "\n", scratch());
        rebase();
        vlBackupControl_SetDataFolder(wide(at.data).c_str());
        vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
        vlBackupControl_SetLiveInterval(kLiveIntervalMs);
        const std::wstring drive = wide(m_drive);
        timed("vlAPP_Setup",
            [&] { return vlAPP_Setup(drive.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORAONLINE"); });
        timed("vlBackup_IsConfigFound", [&] { return vlBackup_IsConfigFound(drive.c_str()); });
        timed("vlBackup_Start", [&] { return vlBackup_Start(drive.c_str(), L"VelmoraBackup", L"1", L"1.0"); });
        events();
        m_on = computer;
        m_open = false;
    }

    QString scratch() const { return m_root.path() + QStringLiteral("/scratch/file"); }

    // "profile_loaded", "wrong_password", or what else the engine answered.
    std::wstring open(const std::wstring& password)
    {
        const std::wstring answer = timed("vlBackup_SetCurrentProfile",
            [&] { return vlBackup_SetCurrentProfile(m_profile.c_str(), password.c_str()); });
        if (answer != kSuccess)
            return answer;
        const auto got = events();
        if (holds(got, L"profile_loaded"))
            return L"profile_loaded";
        if (holds(got, L"wrong_password"))
            return L"wrong_password";
        return L"no outcome";
    }

    // The generation whose password the running computer must take now.
    int expected() const
    {
        const int own = m_computers[m_on].generation;
        return m_present ? std::max(own, m_driveGeneration) : own;
    }

    // Logged in with the password it must take: both records then hold it.
    bool login()
    {
        const int generation = expected();
        if (generation == kNoRecord)
            return false;
        const std::wstring outcome = open(m_passwords[generation]);
        if (outcome != L"profile_loaded") {
            fail("the password given last (" + narrow(m_passwords[generation]) + ") did not open on computer "
                + std::to_string(m_on) + (m_present ? " with the drive" : " without the drive") + ": "
                + narrow(outcome));
            return false;
        }
        seen(generation);
        m_open = true;
        return true;
    }

    void logOff()
    {
        if (m_open) {
            // Refused while live backup copies changes: asked again once it only watches, as a person would.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
            while (timed("vlBackup_LogOffCurrentProfile", [] { return vlBackup_LogOffCurrentProfile(); })
                       .find(L"live backup is copying changes")
                    != std::wstring::npos
                && std::chrono::steady_clock::now() < deadline) {
                events();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Live backup watches only for an open profile: it ends with it.
            m_live = false;
        }
        events();
        m_open = false;
    }

    // The password of `generation` is now in this computer's record, and in
    // the drive's when it is there.
    void seen(int generation)
    {
        m_computers[m_on].generation = generation;
        if (m_present)
            m_driveGeneration = generation;
    }

    void begin(std::uint8_t byte)
    {
        const bool withPassword = (byte & 1) != 0;
        m_versionsKept = kVersionsKept[(byte >> 1) & 3];
        for (int file = 0; file < kFileCount; ++file)
            writeOwn(kFiles[file], -1);
        log(std::string(withPassword ? "a profile with a password" : "a profile without a password") + " keeping "
            + std::to_string(m_versionsKept) + " versions");
        start(0, true);
        makeProfile(withPassword ? L"the first password" : L"");
        checkAll();
    }

    void makeProfile(const std::wstring& password)
    {
        m_passwords = { password };
        m_secrets.clear();
        m_reported.clear();
        m_verified.clear();
        m_verifiedGeneration = kNoRecord;
        m_failedBefore.clear();
        if (timed("vlBackup_CreateProfile", [&] { return vlBackup_CreateProfile(m_profile.c_str(), password.c_str(), L""); })
            != L"SUCCESS")
            return fail("the profile was not made");
        events();
        m_computers[m_on].generation = 0;
        m_computers[1 - m_on].generation = kNoRecord;
        m_driveGeneration = 0;
        if (m_versionsKept == 3 || !login())
            return;
        QString xml = QString::fromStdWString(readProfile());
        xml.replace(QRegularExpression(QStringLiteral("nbRevisionToKeep=\"[0-9]*\"")),
            QStringLiteral("nbRevisionToKeep=\"%1\"").arg(m_versionsKept));
        if (updateProfile(wide(xml)) != kSuccess)
            fail("the number of versions was not saved");
        logOff();
    }

    void step(std::uint8_t byte)
    {
        const int kind = byte % 16;
        const int choice = byte / 16;
        switch (kind) {
        case 0:
            log("start on computer " + std::to_string(choice & 1)
                + ((choice & 2) ? " with the drive"
                                : (choice & 4) ? " with the drive away, its mount folder left" : " with the drive away"));
            start(choice & 1, (choice & 2) != 0, (choice & 4) != 0);
            break;
        case 1:
            if (choice >= 4)
                return duringPass(choice - 4);
            log("restart");
            start(m_on, m_present, m_mountLeft);
            break;
        case 2:
            log("log in");
            if (!m_open)
                login();
            break;
        case 3: changePassword(); break;
        case 4: backUp(choice); break;
        case 5: saveSettings(); break;
        case 6: secondEngineOnce(); break;
        case 7:
            log("log off");
            logOff();
            break;
        case 8: changeFile(choice); break;
        case 9: deleteFile(choice); break;
        case 10: turnFile(choice); break;
        case 11: pullOutDrive(choice); break;
        case 12: plugInDrive(); break;
        case 13: toggleAgent(); break;
        case 14: toggleLive(); break;
        default: deleteProfile(); break;
        }
        // A record made here by a save before any login came from the drive.
        if (m_computers[m_on].generation == kNoRecord && hasRecord(m_on) && m_present)
            m_computers[m_on].generation = m_driveGeneration;
    }

    void changePassword()
    {
        if (!m_open && !login())
            return log("password change skipped: nothing to open");
        // Two computers changing the password, neither having seen the
        // other's change, is a conflict the drive cannot order: only a
        // computer that knows the password given last changes it.
        if (m_computers[m_on].generation != int(m_passwords.size()) - 1)
            return log("password change skipped: this computer missed the last one");
        const std::wstring password = L"password " + std::to_wstring(m_passwords.size());
        log("password changed to \"" + narrow(password) + "\"");
        if (timed("vlBackup_ChangeCurrentProfilePassword",
                [&] { return vlBackup_ChangeCurrentProfilePassword(password.c_str(), L""); })
            != kSuccess)
            return fail("the password change was refused");
        events();
        m_passwords.push_back(password);
        seen(int(m_passwords.size()) - 1);
    }

    void backUp(int choice)
    {
        if (!m_open && !login())
            return log("backup skipped: nothing to open");
        const bool away = !m_present;
        m_pullAt = nullptr;
        if (!away && choice >= 12) {
            m_pullAt = kPullPoints[choice - 12];
            m_pulled = false;
            vlBackupControl_SetCopyPointHook(&Sequence::pullOut, this);
        }
        const bool whileLive = !away && choice >= 8 && choice < 12 && m_live && m_liveSure;
        // One copy a batch, and the flush that makes the second batch durable
        // (and puts the first one's names on the disk) fails.
        const bool flushFails = !away && choice >= 4 && choice < 8 && !m_live && &vlBackupControl_FailNextFlush;
        if (flushFails) {
            m_flushFailed = false;
            vlBackupControl_SetCopyBatch(1);
            vlBackupControl_SetCopyPointHook(&Sequence::failFlush, this);
        }
        log(away       ? "backup with the drive away"
                : m_pullAt ? "backup, the drive pulled out at " + std::string(m_pullAt)
                : whileLive ? "backup asked while live backup copies a change of " + changeable(0).toStdString()
                : flushFails ? "backup whose flush of its copies fails after a first batch is in place"
                            : std::string("backup"));
        if (whileLive && !catchLivePass())
            return;
        events();
        m_runBegunAway = away;
        m_saidAway.clear();
        m_failedNow.clear();
        const std::wstring answer = startSync(L"sync");
        if (whileLive) {
            m_asked = true;
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        }
        std::vector<std::wstring> run;
        if (answer == kSuccess)
            run = runEvents(L"sync");
        else if (!away)
            fail("the backup did not start: " + narrow(answer));
        m_runBegunAway = false;
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        if (flushFails) {
            vlBackupControl_SetCopyBatch(0);
            vlBackupControl_FailNextFlush(0);
        }
        const bool pulled = m_pullAt && m_pulled.load();
        m_pullAt = nullptr;
        if (pulled) {
            log("  (the drive was pulled out during it)");
            m_present = false;
            m_mountLeft = false;
            m_liveSure = false;
        }
        const bool complete = holds(run, L"sync_end", L"COMPLETE");
        if (!complete)
            uncertain();
        if (away) {
            if (!m_saidAway.empty())
                fail("a backup begun with the drive away said " + m_saidAway.front() + " backed up");
            else if (complete)
                fail("a backup begun with the drive away ended COMPLETE");
            return;
        }
        if (pulled || answer != kSuccess)
            return;
        const bool failedOnPurpose = flushFails && m_flushFailed.load();
        if (!complete && !failedOnPurpose)
            return fail("the backup with the drive there did not complete:" + said(run));
        if (holds(run, L"sync_item", L"ERROR") && !failedOnPurpose)
            return fail("the backup with the drive there failed a file:" + said(run));
        // What a run said failed is copied again by the next one that runs whole.
        std::set<QString> copiedAgain = m_failedBefore;
        for (const QString& path : copiedAgain) {
            if (!m_failedNow.count(path) && QFileInfo(at(path)).isFile())
                return fail(path.toStdString() + ", said failed by a backup, was not copied again by the next one");
        }
        m_failedBefore = m_failedNow;
    }

    static void failFlush(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        // The first batch is durable: the flush after it, which puts its names on the disk, fails.
        if (std::strcmp(point, "batch-durable") == 0 && !sequence->m_flushFailed.exchange(true))
            vlBackupControl_FailNextFlush(EIO);
    }

    // A run that did not end complete may have set copies aside without a word.
    void uncertain()
    {
        for (const QString& path : std::set<QString>(m_changed))
            displaced(path);
    }

    void saveSettings()
    {
        if (m_open) {
            log("settings saved");
            if (updateProfile(readProfile()) != kSuccess && m_present)
                fail("the settings were not saved");
        } else {
            m_isDefault = !m_isDefault;
            log(m_isDefault ? "chosen as the default" : "no default chosen");
            timed("vlBackup_ListProfiles", [] { return vlBackup_ListProfiles(); });
            timed("vlBackup_SetDefaultProfile",
                [&] { return vlBackup_SetDefaultProfile(m_isDefault ? m_profile.c_str() : L""); });
        }
        events();
    }

    void secondEngineOnce()
    {
        log("a second engine on the same data folder");
        ForkedChild second;
        const bool started = second.start(m_secondEngine, { "once", local(m_computers[m_on].data), local(m_drive) });
        second.closeWrite();
        if (!started || !second.waitForFinished(kWaitSeconds * 2000) || !second.endedWell())
            fail("the second engine did not end well: " + second.standardError().toStdString());
    }

    // --- The person's files -----------------------------------------------

    QString at(const QString& relative) const { return m_home + QLatin1Char('/') + relative; }

    // A new content of `relative`, dated by `mode`: -1 a new second, 0 within
    // the second of its last change, 1 the next second, 2 an hour later.
    void writeOwn(const QString& relative, int mode)
    {
        qint64& clock = m_clocks.try_emplace(relative, m_clockStart).first->second;
        if (mode == 0 && clock % 1000 <= 900)
            clock += 50;
        else if (mode == 2)
            clock += 3600 * 1000;
        else
            clock = (clock / 1000 + 1) * 1000 + 100;
        const QByteArray content = relative.toUtf8() + " #" + QByteArray::number(++m_contents) + "\n";
        if (!writeFile(at(relative), content, scratch(), clock))
            fail("could not write " + at(relative).toStdString());
        m_changed.insert(relative);
    }

    // The files a step changed: taken by live backup before the next step.
    void changed(const std::set<QString>& paths)
    {
        rebase();
        if (!m_live || !m_liveSure || !m_present || paths.empty() || !m_failure.empty())
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLiveWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            events();
            if (std::none_of(paths.begin(), paths.end(), [this](const QString& path) { return m_changed.count(path); }))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const QString& path : paths)
            if (m_changed.count(path))
                return fail("live backup did not take the change of " + path.toStdString() + " within "
                    + std::to_string(kLiveWaitSeconds) + " s");
    }

    // The person's file `index`, or the file in it when it was turned into a folder.
    QString changeable(int index) const
    {
        const QString file = QString::fromLatin1(kFiles[index]);
        return QFileInfo(at(file)).isDir() ? file + QLatin1Char('/') + QLatin1String(kInner) : file;
    }

    // Appends to the file once, while live backup reads it for its copy.
    static void growWhileRead(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        if (std::strcmp(point, "copy-read") != 0 || sequence->m_grown.exchange(true))
            return;
        QFile file(sequence->m_growing);
        if (file.open(QIODevice::Append))
            file.write("and more, written while it was copied\n");
    }

    // Appends to the file at each copy the engine reads, and beside that every few milliseconds.
    static void appendWhileRead(const char* point, void* user)
    {
        auto* sequence = static_cast<Sequence*>(user);
        if (std::strcmp(point, "copy-read") == 0)
            sequence->appendOnce();
    }
    void appendOnce()
    {
        const std::lock_guard<std::mutex> lock(m_appendMutex);
        if (FILE* out = std::fopen(QFile::encodeName(m_growing).constData(), "ab")) {
            std::fputs("a line of a log written without pause\n", out);
            std::fclose(out);
        }
    }

    // A file appended to without pause (a log, a mail box) under live backup
    // is on the drive within the live wait, as it was read; once it stands
    // still, a copy of it as it stands replaces that one.
    void appendWithoutPause(const QString& relative)
    {
        log(relative.toStdString() + " appended to without pause while live backup runs");
        m_growing = at(relative);
        m_appending = relative;
        m_appendedReports = 0;
        std::atomic_bool appending { true };
        vlBackupControl_SetCopyPointHook(&Sequence::appendWhileRead, this);
        std::thread writer([this, &appending] {
            while (appending.load()) {
                appendOnce();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLiveWaitSeconds);
        while (m_appendedReports == 0 && m_failure.empty() && std::chrono::steady_clock::now() < deadline) {
            events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        appending = false;
        writer.join();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        if (m_appendedReports == 0 && m_failure.empty())
            return fail("live backup never backed up " + relative.toStdString() + ", appended to without pause, within "
                + std::to_string(kLiveWaitSeconds) + " s");
        // Still now, with a content of its own: its copy is that content once the drive's copy has its date.
        writeOwn(relative, 1);
        const qint64 date = QFileInfo(at(relative)).lastModified().toMSecsSinceEpoch();
        const QString copy = m_drive + QStringLiteral("/profiles/") + QString::fromStdWString(m_profile)
            + QStringLiteral("/files") + at(relative);
        const auto still = std::chrono::steady_clock::now() + std::chrono::seconds(kLiveWaitSeconds);
        while (QFileInfo(copy).lastModified().toMSecsSinceEpoch() != date && m_failure.empty()
            && std::chrono::steady_clock::now() < still) {
            events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_appending.clear();
        rebase(); // the person's own writing
        if (!m_failure.empty())
            return;
        if (QFileInfo(copy).lastModified().toMSecsSinceEpoch() != date)
            return fail("live backup did not copy " + relative.toStdString() + " once it stood still, within "
                + std::to_string(kLiveWaitSeconds) + " s");
        // Its report may also have been heard above, as one more copy of
        // unknown content: counted twice, it asks one older version less.
        Reported& reported = m_reported[relative];
        reported.contents.push_back(readFile(at(relative)));
        reported.current = true;
        m_changed.erase(relative);
    }

    void changeFile(int choice)
    {
        // 1: the next second, and written again while live backup copies it
        // (the letters), or written to without pause (the photos).
        const bool grows = choice / kFileCount == 1 && m_live && m_liveSure && m_present;
        if (grows && choice % kFileCount >= 2)
            return appendWithoutPause(changeable(choice % kFileCount));
        const int mode = choice / kFileCount == 3 ? 2 : choice / kFileCount == 2 || grows ? 1 : 0;
        const QString relative = changeable(choice % kFileCount);
        log(relative.toStdString() + " changed"
            + (grows           ? " the next second, and again while live backup copies it"
                    : mode == 0 ? " within the same second"
                    : mode == 1 ? " the next second"
                                : " an hour later"));
        if (grows) {
            m_growing = at(relative);
            m_grown = false;
            vlBackupControl_SetCopyPointHook(&Sequence::growWhileRead, this);
        }
        writeOwn(relative, mode);
        changed({ relative });
        if (grows) {
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            rebase(); // the person's own writing
            if (!m_grown.load() && m_failure.empty())
                fail("live backup took " + relative.toStdString() + " without reading it at copy-read");
        }
    }

    void deleteFile(int choice)
    {
        const QString file = QString::fromLatin1(kFiles[choice % kFileCount]);
        log(file.toStdString() + " deleted");
        if (QFileInfo(at(file)).isDir())
            QDir(at(file)).removeRecursively();
        else
            QFile::remove(at(file));
        m_changed.erase(file);
        m_changed.erase(file + QLatin1Char('/') + QLatin1String(kInner));
        changed({});
    }

    void turnFile(int choice)
    {
        const QString file = QString::fromLatin1(kFiles[choice % kFileCount]);
        const QString inner = file + QLatin1Char('/') + QLatin1String(kInner);
        if (QFileInfo(at(file)).isDir()) {
            log(file.toStdString() + " turned from a folder into a file");
            QDir(at(file)).removeRecursively();
            m_changed.erase(inner);
            writeOwn(file, 1);
            return changed({ file });
        }
        log(file.toStdString() + " turned into a folder");
        QFile::remove(at(file));
        m_changed.erase(file);
        writeOwn(inner, 1);
        changed({ inner });
    }

    // --- The drive pulled out and plugged in, the agent, live backup --------

    void pullOutDrive(int choice)
    {
        const bool mountLeft = (choice & 1) != 0;
        log(std::string("the drive pulled out") + (mountLeft ? ", its mount folder left" : ""));
        unplug(mountLeft);
        rebase();
        vlBackupControl_CheckDrive();
        events();
    }

    void plugInDrive()
    {
        log("the drive plugged in");
        plug();
        rebase();
        vlBackupControl_CheckDrive();
        events();
        // Live backup watches again once its drive is back, whatever it was doing when it went.
        m_liveSure = m_live && m_present;
    }

    void toggleAgent()
    {
        if (m_agent) {
            log("the tray agent ends");
            return stopAgent();
        }
        log("the tray agent holds the profile open beside the program");
        m_agent = std::make_unique<ForkedChild>();
        m_agentOn = m_on;
        if (!m_agent->start(m_secondEngine,
                { "hold", local(m_computers[m_on].data), local(m_drive), local(QString::fromStdWString(m_profile)) }))
            return fail("the tray agent did not start: " + m_agent->standardError().toStdString());
        const int generation = expected();
        const std::wstring password = generation == kNoRecord ? std::wstring() : m_passwords[generation];
        m_agent->write(QString::fromStdWString(password).toUtf8() + "\n");
        if (!agentSays("ready"))
            fail("the tray agent did not start: " + m_agent->standardError().toStdString());
    }

    // Waits for a line of the agent that begins with `word`.
    bool agentSays(const char* word)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            while (m_agent->canReadLine())
                if (m_agent->readLine().startsWith(word))
                    return true;
            if (!m_agent->running())
                return false;
            m_agent->waitForOutput(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count()));
        }
        return false;
    }

    // The agent made a whole round (a list and a save) since now.
    void agentRound()
    {
        if (!m_agent)
            return;
        m_agent->write("round\n");
        if (!agentSays("round"))
            fail("the tray agent stopped answering: " + m_agent->standardError().toStdString());
    }

    void stopAgent()
    {
        if (!m_agent)
            return;
        const std::unique_ptr<ForkedChild> agent = std::move(m_agent);
        agent->closeWrite();
        if (!agent->waitForFinished(kWaitSeconds * 1000)) {
            agent->kill();
            return fail("the tray agent did not end");
        }
        if (!agent->endedWell())
            fail("the tray agent did not end well: " + agent->standardError().toStdString());
    }

    void toggleLive()
    {
        if (m_live) {
            log("live backup stopped");
            stopSync(L"live");
            events();
            m_live = false;
            return;
        }
        if (!m_open && !login())
            return log("live backup skipped: nothing to open");
        log(m_present ? "live backup started" : "live backup started with the drive away");
        events();
        const bool away = !m_present;
        m_runBegunAway = away;
        m_saidAway.clear();
        const std::wstring answer = startSync(L"live");
        std::vector<std::wstring> run;
        if (answer == kSuccess)
            run = runEvents(L"live");
        else if (!away)
            fail("live backup did not start: " + narrow(answer));
        m_runBegunAway = false;
        const bool complete = holds(run, L"sync_end", L"COMPLETE");
        if (!complete)
            uncertain();
        if (away) {
            if (!m_saidAway.empty())
                fail("live backup begun with the drive away said " + m_saidAway.front() + " backed up");
            else if (complete)
                fail("live backup begun with the drive away ended its pass COMPLETE");
            m_live = answer == kSuccess;
            m_liveSure = false;
            return;
        }
        if (answer != kSuccess)
            return;
        if (!complete)
            return fail("live backup's pass with the drive there did not complete:" + said(run));
        m_live = true;
        m_liveSure = true;
    }

    // Deleted where the other computer never held it, beside the agent when it
    // runs; a new profile is made in its place.
    void deleteProfile()
    {
        if (!m_present || hasRecord(1 - m_on) || m_computers[1 - m_on].generation != kNoRecord)
            return log("profile deletion skipped: the drive away or the other computer holds the profile");
        log("the profile deleted" + std::string(m_agent ? " beside the tray agent" : ""));
        if (m_live) {
            // A stop returns at once; a profile is deleted once its run has ended.
            stopSync(L"live");
            vlBackupControl_WaitForWork(kWaitSeconds * 1000);
            m_live = false;
        }
        logOff();
        agentRound();
        const std::wstring answer
            = timed("vlBackup_DeleteProfile", [&] { return vlBackup_DeleteProfile(m_profile.c_str()); });
        if (answer != kSuccess) {
            events();
            return fail("the profile could not be deleted: " + narrow(answer));
        }
        // The engine deletes it as a job of its own, done once its end is said.
        eventsUntil(L"deleteprofile_end");
        if (!m_failure.empty())
            return;
        m_deleted.push_back(m_profile);
        // The agent's next save comes after the deletion.
        agentRound();
        checkDeleted();
        if (!m_failure.empty())
            return;
        const std::wstring password = m_passwords.back().empty() ? std::wstring() : L"the first password";
        m_profile = L"Home" + std::to_wstring(m_deleted.size() + 1);
        log("a new profile " + narrow(m_profile));
        makeProfile(password);
        m_changed.clear();
        for (const auto& [path, clock] : m_clocks)
            if (QFileInfo(at(path)).isFile())
                m_changed.insert(path);
    }

    // --- Asked for during a pass ------------------------------------------

    enum class During { StopThenBackup, Restore, Estimate, EstimateStopped, LogOff, Backup, StopPastGiveUp,
        HeldPastGiveUp, RestoreAndEstimate };

    // A pass held where its copies are written (variants 8-11: where its
    // records are written at its end) while a person asks for more; variant
    // 7 pulls the drive during a backup that follows a live pass. Each job
    // then says its own begin and end, in the order asked, every call
    // answers at once, and a backup asked right after a stop runs whole.
    void duringPass(int variant)
    {
        if (variant == 7)
            return pulledDuringBackupAfterLive();
        static const During kDuring[] = { During::StopThenBackup, During::Restore, During::Estimate,
            During::EstimateStopped, During::LogOff, During::Backup, During::StopPastGiveUp, During::Backup,
            During::StopThenBackup, During::HeldPastGiveUp, During::LogOff, During::RestoreAndEstimate };
        static const char* const kSaid[] = { "Stop, then Backup at once", "a restore asked", "a size estimate asked",
            "a size estimate asked and stopped at once", "log off", "Backup asked",
            "Stop, the pass held past 3 s, then Backup at once", "the pass held past 3 s, then Stop",
            "a restore and a size estimate asked" };
        const During what = kDuring[variant];
        const char* point = kHoldPoints[variant >= 8 ? 1 : 0];
        if (!m_present || (!m_open && !login()))
            return log("a pass held skipped: the drive away or nothing to open");
        const bool live = m_live && m_liveSure;
        log(std::string(live ? "a live pass" : "a backup") + " held at " + point + ", and during it: "
            + kSaid[int(what)]);
        // Read before the hold: a read of the profile may wait for its records.
        const std::wstring rules = readProfile();
        events();
        m_holdAt = point;
        m_reached = false;
        m_released = false;
        m_pullNext = false;
        m_holding = true;
        const auto letGo = qScopeGuard([this] {
            release();
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            m_holdAt = nullptr;
        });
        vlBackupControl_SetCopyPointHook(&Sequence::holdHere, this);
        // A change for the pass to copy: live backup takes it, a backup is asked.
        writeOwn(changeable(0), 1);
        rebase();
        if (!live) {
            const std::wstring answer = startSync(L"sync");
            if (answer != kSuccess)
                return fail("the backup did not start: " + narrow(answer));
        }
        if (!awaitHold(live))
            return;
        events();
        const wchar_t* kind = live ? L"live" : L"sync";
        bool backupAfterStop = false;
        switch (what) {
        case During::StopThenBackup:
        case During::StopPastGiveUp:
            stopSync(kind);
            if (what == During::StopPastGiveUp)
                pollFor(kPastGiveUpMs);
            backupAfterStop = true;
            if (const std::wstring answer = startSync(L"sync"); answer != kSuccess)
                fail("Backup asked right after Stop was refused: " + narrow(answer));
            break;
        case During::HeldPastGiveUp:
            pollFor(kPastGiveUpMs);
            stopSync(kind);
            break;
        case During::Restore: askRestore(); break;
        case During::Estimate:
        case During::EstimateStopped:
            askEstimate(rules, what == During::EstimateStopped);
            break;
        case During::RestoreAndEstimate:
            askRestore();
            askEstimate(rules, false);
            break;
        case During::LogOff:
            // Taken (after the pass, live backup ending with the profile) or refused while a backup goes on.
            if (timed("vlBackup_LogOffCurrentProfile", [] { return vlBackup_LogOffCurrentProfile(); }) == kSuccess) {
                m_open = false;
                m_live = false;
            }
            break;
        case During::Backup: startSync(L"sync"); break;
        }
        events();
        release();
        const std::vector<std::wstring> said = settle();
        const bool stopped = what == During::StopThenBackup || what == During::StopPastGiveUp
            || what == During::HeldPastGiveUp;
        if (stopped && live) {
            m_live = false;
            m_liveSure = false;
        }
        if (holds(said, L"sync_end", L"INTERRUPTED") || stopped)
            uncertain();
        if (backupAfterStop && m_failure.empty()) {
            // The backup asked after the stop is the last run: it ran whole.
            std::wstring last;
            for (const auto& event : said)
                if (typeOf(event) == L"sync_end")
                    last = event;
            if (last.find(L"COMPLETE") == std::wstring::npos)
                fail("the backup asked right after Stop did not run whole:" + this->said(said));
        }
        QDir(m_root.path() + QStringLiteral("/restored")).removeRecursively();
    }

    // Until the held pass reached its point; false when it ended first (said
    // when a live pass never came).
    bool awaitHold(bool live)
    {
        bool begun = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLiveWaitSeconds);
        while (!m_reached.load() && std::chrono::steady_clock::now() < deadline && m_failure.empty()) {
            events();
            begun = begun || m_inRun;
            // A backup that ended without reaching it: nothing was held.
            if (!live && begun && !m_inRun && !m_reached.load()) {
                log("  (the backup ended before it reached " + std::string(m_holdAt.load()) + ")");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_reached.load())
            return true;
        if (m_failure.empty())
            fail(std::string(live ? "live backup" : "the backup") + " did not reach " + m_holdAt.load() + " within "
                + std::to_string(kLiveWaitSeconds) + " s");
        return false;
    }

    // The poll, as the window makes it, for `milliseconds`.
    void pollFor(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until && m_failure.empty()) {
            events();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The whole home restored into a folder of its own: refused, or it says its begin and end at its turn.
    void askRestore()
    {
        const std::wstring id = L"device:" + wide(m_home);
        const std::wstring to = wide(m_root.path() + QStringLiteral("/restored/%1").arg(++m_restores));
        if (timed("vlBackup_StartRestore", [&] { return vlBackup_StartRestore(id.c_str(), to.c_str()); })
            == kSuccess)
            ++m_restoresAsked;
    }

    // A size estimate of the profile's choice; stopped at once, it says its end once.
    void askEstimate(const std::wstring& rules, bool stopAtOnce)
    {
        if (timed("vlBackup_StartSizeEstimator", [&] { return vlBackup_StartSizeEstimator(rules.c_str()); })
            == kSuccess)
            ++m_estimatesAsked;
        if (stopAtOnce)
            timed("vlBackup_StopSizeEstimator", [] { return vlBackup_StopSizeEstimator(); });
    }

    // Live backup's pass held while a backup is asked, which follows it; the
    // drive pulled during that backup's pass. It ends unfinished, and live
    // backup takes changes again once the drive is plugged back.
    void pulledDuringBackupAfterLive()
    {
        if (!m_present)
            return log("a backup after a live pass skipped: the drive away");
        if (!m_live) {
            toggleLive();
            if (!m_failure.empty() || !m_live)
                return;
        }
        if (!m_liveSure)
            return log("a backup after a live pass skipped: live backup not known to watch");
        log("the drive pulled out during a backup asked during a live pass");
        events();
        m_holdAt = "batch-written";
        m_reached = false;
        m_released = false;
        m_pulled = false;
        m_pullNext = true;
        m_holding = true;
        const auto letGo = qScopeGuard([this] {
            release();
            vlBackupControl_SetCopyPointHook(nullptr, nullptr);
            m_holdAt = nullptr;
            m_pullNext = false;
        });
        vlBackupControl_SetCopyPointHook(&Sequence::holdHere, this);
        writeOwn(changeable(0), 1);
        rebase();
        if (!awaitHold(true))
            return;
        // Something for the backup's own pass to copy: the live pass walked before it.
        writeOwn(changeable(1), 1);
        rebase();
        const std::wstring answer = startSync(L"sync");
        if (answer != kSuccess)
            return fail("a backup asked during a live pass was refused: " + narrow(answer));
        release();
        const std::vector<std::wstring> run = settle();
        vlBackupControl_SetCopyPointHook(nullptr, nullptr);
        if (!m_pulled.load())
            return log("  (the backup wrote no batch: the drive stayed)");
        log("  (the drive was pulled out during it)");
        m_present = false;
        m_mountLeft = false;
        m_liveSure = false;
        uncertain();
        std::wstring last;
        for (const auto& event : run)
            if (typeOf(event) == L"sync_end")
                last = event;
        if (last.find(L"COMPLETE") != std::wstring::npos)
            fail("a backup whose drive was pulled out during its pass ended COMPLETE:" + said(run));
    }

    // --- Checks -----------------------------------------------------------

    void checkAll()
    {
        if (m_failure.empty())
            check();
        if (m_failure.empty())
            checkDeleted();
        if (m_failure.empty())
            checkOutside();
        if (m_failure.empty())
            verifyDrive(false);
    }

    QString profileFolder(int side) const
    {
        const QString folder = side < 2 ? m_computers[side].data : m_drive;
        return folder + QStringLiteral("/profiles/") + QString::fromStdWString(m_profile);
    }
    QString accountFile(int side) const { return profileFolder(side) + QStringLiteral("/account.xml"); }
    bool hasRecord(int computer) const { return QFileInfo::exists(accountFile(computer)); }

    void check()
    {
        // No record goes back to an older password change than it held.
        for (int side = 0; side < 3 && m_failure.empty(); ++side) {
            if (side == 2 && !m_present)
                continue;
            const QString text = QString::fromUtf8(readFile(accountFile(side)));
            const auto found = QRegularExpression(QStringLiteral(" secretsRevision=\"([0-9]+)\"")).match(text);
            if (!found.hasMatch())
                continue;
            const long long revision = found.captured(1).toLongLong();
            long long& highest = m_secrets[side];
            if (revision < highest)
                fail((side < 2 ? "computer " + std::to_string(side) + "'s record" : std::string("the drive's record"))
                    + " was written with secretsRevision " + std::to_string(revision) + " after holding "
                    + std::to_string(highest));
            highest = std::max(highest, revision);
        }
        if (!m_failure.empty() || expected() == kNoRecord)
            return;
        // The password given last opens here, and no other.
        const bool wasOpen = m_open;
        const int generation = expected();
        for (std::size_t other = 0; other < m_passwords.size() && m_failure.empty(); ++other) {
            if (m_passwords[other] == m_passwords[generation])
                continue;
            const std::wstring outcome = open(m_passwords[other]);
            if (outcome != L"wrong_password")
                fail("the password \"" + narrow(m_passwords[other]) + "\" opened on computer " + std::to_string(m_on)
                    + " where only \"" + narrow(m_passwords[generation]) + "\" may: " + narrow(outcome));
        }
        if (m_failure.empty() && login() && !wasOpen)
            logOff();
    }

    // A deleted profile is listed nowhere: not here, not on the drive.
    void checkDeleted()
    {
        if (m_deleted.empty())
            return;
        const std::wstring names = timed("vlBackup_ListProfiles", [] { return vlBackup_ListProfiles(); });
        events();
        for (const std::wstring& name : m_deleted) {
            if (names.find(L"<name>" + name + L"</name>") != std::wstring::npos)
                return fail("the deleted profile " + narrow(name) + " is listed again on computer "
                    + std::to_string(m_on));
            const QString folder = QStringLiteral("/profiles/") + QString::fromStdWString(name);
            if (QFileInfo::exists(m_computers[m_on].data + folder + QStringLiteral("/account.xml"))
                || (m_present && QFileInfo::exists(m_drive + folder)))
                return fail("the deleted profile " + narrow(name) + " has a record again"
                    + (m_present && QFileInfo::exists(m_drive + folder) ? " on the drive: " + tree(m_drive + folder).toStdString()
                                                                         : std::string(" on computer ") + std::to_string(m_on)));
        }
    }

    // What can change what a new computer restores: the copies and versions
    // on the drive, the profile. A password change is looked at with the next
    // copies: each look derives the key again, which is slow by design.
    QByteArray driveState() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(QString::fromStdWString(m_profile).toUtf8());
        namespace fs = std::filesystem;
        const fs::path root = QFile::encodeName(m_drive).toStdString();
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            struct stat info {
            };
            if (::lstat(it->path().c_str(), &info) != 0)
                continue;
            // The records change at every save (and with them their folder's
            // date): only what a restore reads of them counts, above.
            if (S_ISREG(info.st_mode) && it.depth() <= 2)
                continue;
            hash.addData(QByteArray::fromStdString(it->path().string()));
            if (S_ISREG(info.st_mode))
                hash.addData(QByteArray::number(qint64(info.st_ino)) + ' ' + QByteArray::number(qint64(info.st_size))
                    + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
                    + QByteArray::number(qint64(info.st_mtim.tv_nsec)));
        }
        return hash.result();
    }

    // A computer that never saw the drive opens it with the drive's password
    // only, lists no deleted profile, and restores every content said backed
    // up that the profile still keeps, byte for byte.
    void verifyDrive(bool always)
    {
        if (!m_present || !m_failure.empty())
            return;
        const QByteArray state = driveState();
        if (!always && (state == m_verified || m_reported.empty()))
            return;
        const QString place = m_root.path() + QStringLiteral("/new-computer");
        QDir(place).removeRecursively();
        QDir().mkpath(place + QStringLiteral("/home"));
        writeFile(place + QStringLiteral("/data/engine.ini"),
            "home=" + QFile::encodeName(place + QStringLiteral("/home")) + "\n", scratch());
        const QString restored = place + QStringLiteral("/restored");
        ForkedChild helper;
        if (!helper.start(m_secondEngine,
                { "restore", local(place + QStringLiteral("/data")), local(m_drive),
                    local(QString::fromStdWString(m_profile)), local(restored) }))
            return fail("the engine on a new computer did not start: " + helper.standardError().toStdString());
        const std::wstring& password = m_passwords[m_driveGeneration];
        QByteArray input;
        for (const auto& other : std::set<std::wstring>(m_passwords.begin(), m_passwords.end()))
            if (other != password)
                input += "refuse\t" + QString::fromStdWString(other).toUtf8() + "\n";
        input += "open\t" + QString::fromStdWString(password).toUtf8() + "\n";
        if (!m_reported.empty())
            input += "whole\t" + m_home.toUtf8() + "\n";
        for (const auto& [path, reported] : m_reported)
            input += "path\t" + at(path).toUtf8() + "\n";
        helper.write(input);
        helper.closeWrite();
        if (!helper.waitForFinished(kWaitSeconds * 2000) || !helper.endedWell()) {
            helper.kill();
            return fail("the engine on a new computer did not end well: " + helper.standardError().toStdString());
        }
        std::map<QString, std::vector<QByteArray>> found;
        std::map<QString, unsigned> versions;
        bool opened = false;
        bool whole = false;
        std::string failed;
        const QByteArray output = helper.takeOutput();
        if (m_trace)
            std::fprintf(stderr, "%lld ms, a new computer restored:\n%s", qint64(m_started.elapsed()), output.constData());
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            const QByteArray word = parts.value(0);
            if (word == "opened")
                opened = true;
            else if (word == "unopened")
                fail("on a new computer the drive did not open with \"" + narrow(password) + "\": "
                    + parts.value(1).toStdString());
            else if (word == "failed")
                failed += "\n  " + line.toStdString();
            else if (word == "listed"
                && std::find(m_deleted.begin(), m_deleted.end(), QString::fromUtf8(parts.value(1)).toStdWString())
                    != m_deleted.end())
                fail("the deleted profile " + parts.value(1).toStdString() + " is listed on a new computer");
            else if (word == "whole")
                whole = true;
            else if (word == "version" && parts.size() >= 3) {
                const QString original = QString::fromUtf8(parts[2]);
                const QString copy = restored + QStringLiteral("/v") + QString::fromUtf8(parts[1]) + QLatin1Char('/')
                    + QFileInfo(original).fileName();
                if (QFileInfo(copy).isFile())
                    found[original].push_back(readFile(copy));
                ++versions[original];
            }
        }
        // The newest copies, restored whole: a copy that is a folder now restores as one.
        for (const auto& [path, reported] : m_reported) {
            const QString copy = restored + QStringLiteral("/w/") + QFileInfo(m_home).fileName() + QLatin1Char('/') + path;
            if (whole && QFileInfo(copy).isFile())
                found[at(path)].push_back(readFile(copy));
        }
        if (!opened)
            fail("on a new computer the drive did not open with \"" + narrow(password) + "\": " + output.toStdString()
                + helper.standardError().toStdString());
        if (!failed.empty())
            fail("on a new computer a restore failed:" + failed);
        for (const auto& [path, reported] : m_reported) {
            if (!m_failure.empty())
                break;
            const std::vector<QByteArray>& restoredHere = found[at(path)];
            const std::size_t kept = m_versionsKept + (reported.current ? 1 : 0);
            const std::size_t from = reported.contents.size() > kept ? reported.contents.size() - kept : 0;
            for (std::size_t i = from; i < reported.contents.size(); ++i) {
                if (reported.contents[i].isNull()
                    || std::find(restoredHere.begin(), restoredHere.end(), reported.contents[i]) != restoredHere.end())
                    continue;
                std::string all;
                for (const QByteArray& content : restoredHere)
                    all += " " + quoted(content);
                std::string history;
                for (const QByteArray& content : reported.contents)
                    history += " " + quoted(content);
                fail(path.toStdString() + " as " + quoted(reported.contents[i])
                    + ", said backed up, does not restore on a new computer (said backed up, oldest first:" + history
                    + "; the drive keeps " + std::to_string(m_versionsKept) + " versions; restored:"
                    + (all.empty() ? std::string(" nothing") : all) + ")");
                break;
            }
            if (m_failure.empty() && versions[at(path)] > m_versionsKept)
                fail(path.toStdString() + " has " + std::to_string(versions[at(path)])
                    + " versions on the drive, more than the " + std::to_string(m_versionsKept) + " the profile keeps");
        }
        QDir(place).removeRecursively();
        m_verified = driveState();
        m_verifiedGeneration = m_driveGeneration;
    }

    // The drive plugged back and the stops made: a last look at all of it.
    void finish()
    {
        if (m_live) {
            stopSync(L"live");
            events();
            m_live = false;
        }
        stopAgent();
        if (!m_present) {
            log("(at the end, the drive plugged in)");
            plug();
            rebase();
        }
        if (m_failure.empty())
            checkOutside();
        // Once more when a password change or a deletion came after the last look.
        if (m_failure.empty())
            verifyDrive(m_driveGeneration != m_verifiedGeneration || !m_deleted.empty());
    }

    std::string m_secondEngine;
    // Each step and what a new computer restored, on the standard error.
    const bool m_trace = qEnvironmentVariableIsSet("VL_SEQUENCE_TRACE");
    // The slowest answer of each function, on the standard error.
    const bool m_times = qEnvironmentVariableIsSet("VL_SEQUENCE_TIMES");
    QElapsedTimer m_started;
    QTemporaryDir m_root;
    Computer m_computers[2];
    QString m_home;
    QString m_drive;
    QString m_pocket;
    std::wstring m_profile = L"Home";
    // Every password given, by generation (the profile's first is generation 0).
    std::vector<std::wstring> m_passwords;
    int m_driveGeneration = 0;
    int m_on = 0;
    bool m_present = true;
    bool m_mountLeft = false;
    bool m_open = false;
    bool m_isDefault = false;
    unsigned m_versionsKept = 3;
    // Live backup runs; it is known to take each change (the drive not pulled out since it began).
    bool m_live = false;
    bool m_liveSure = false;
    QString m_growing; // the file growWhileRead appends to
    std::atomic_bool m_grown { false };
    std::mutex m_appendMutex; // one append at a time: the hook's and the writer's
    QString m_appending; // the file appended to without pause, whose copies hold no known content
    int m_appendedReports = 0;
    // The drive pulled out at this point of the backup under way.
    const char* m_pullAt = nullptr;
    std::atomic_bool m_pulled{ false };
    // A backup's flush made to fail; the files a run said failed, and those the run before did.
    std::atomic_bool m_flushFailed{ false };
    std::set<QString> m_failedNow;
    std::set<QString> m_failedBefore;
    // Live backup's pass caught copying, and the backup asked beside it.
    std::atomic_bool m_caught{ false };
    std::atomic_bool m_asked{ false };
    // The step's own thread, and a pass held at m_holdAt until released.
    const std::thread::id m_caller = std::this_thread::get_id();
    std::atomic<const char*> m_holdAt{ nullptr };
    std::atomic_bool m_holding{ false };
    std::atomic_bool m_reached{ false };
    std::atomic_bool m_released{ false };
    std::atomic_bool m_pullNext{ false };
    int m_restores = 0;
    // The slowest answer of each function, in ms.
    std::map<std::string, std::pair<qint64, qint64>> m_slowest;
    // Runs asked for (answered SUCCESS) whose begin has not come yet, oldest first.
    std::deque<std::wstring> m_runsAsked;
    bool m_inRun = false;
    std::wstring m_runKind;
    bool m_inRestore = false;
    int m_restoresAsked = 0;
    int m_estimatesAsked = 0;
    std::vector<std::string> m_lately;
    // A run begun with the drive away is under way, and what it said backed up.
    bool m_runBegunAway = false;
    std::vector<std::string> m_saidAway;
    // The person's files: each one's date, and those changed since a run said them backed up.
    qint64 m_clockStart = 0;
    std::map<QString, qint64> m_clocks;
    std::set<QString> m_changed;
    int m_contents = 0;
    // What runs said backed up, by path below the home.
    std::map<QString, Reported> m_reported;
    // The drive as a new computer last restored it whole, and the password it opened with.
    QByteArray m_verified;
    int m_verifiedGeneration = kNoRecord;
    std::vector<std::wstring> m_deleted;
    std::unique_ptr<ForkedChild> m_agent;
    int m_agentOn = 0;
    std::map<QString, QString> m_outside;
    std::map<int, long long> m_secrets;
    std::vector<std::string> m_log;
    std::vector<std::wstring> m_unread;
    std::string m_failure;
};

} // namespace

std::string run(const std::uint8_t* bytes, std::size_t size, const std::string& secondEngine)
{
    return Sequence(secondEngine).run(bytes, size);
}

std::vector<std::uint8_t> stepsOf(std::uint64_t seed, std::size_t steps)
{
    QRandomGenerator64 generator(seed);
    std::vector<std::uint8_t> bytes(steps);
    for (auto& byte : bytes)
        byte = std::uint8_t(generator.generate());
    return bytes;
}

} // namespace vl::sequence
