// A first synchronisation of 20,000 files of 2 KiB through the scripted sync
// engine, unscripted (the program's own path: encrypted copies, each batch
// made durable before it is reported), followed at the program's 20 ms poll
// to its end, against `cp -r` of the same home followed by `sync` (goal: at
// most 1.5 times); and the restore of those copies into a fresh folder
// against `cp -a` followed by `sync`. Each side starts from a synced disk;
// the two run in turns in one iteration, and the ratio is printed.
// A synchronisation of one changed 100 KiB file, on a quiet disk and beside
// another process writing 2 GiB again and again to the same file system,
// each in turns with the floor for one durable copy there (write, flush,
// rename, folder flush): beside the writer it may wait for its own few
// flushes, never for the other program's data (limit_ms: its quiet time plus
// five floors).

#include "vlSync.h"
#include "vlSyncControl.h"

#include "ChangedFile.h"
#include "CopyBaseline.h"
#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kFiles = 20000;
constexpr int kFilesPerFolder = 500;
constexpr int kFileBytes = 2048;

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int count(const std::wstring& text, const std::wstring& what)
{
    int found = 0;
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size()))
        ++found;
    return found;
}

// A home of small files, a data folder and a drive with one open profile
// that takes every file, made once.
class World
{
public:
    World()
    {
        const QByteArray bytes(kFileBytes, 's');
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = path(QStringLiteral("home/d%1").arg(i / kFilesPerFolder));
            QDir().mkpath(folder);
            QFile out(QStringLiteral("%1/f%2.txt").arg(folder).arg(i));
            m_ok = m_ok && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        }
        QDir().mkpath(path("data"));
        QDir().mkpath(path("drive"));
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        vlSync_Start(path("drive").toStdWString().c_str(), L"velmora", -1);
        vlSync_CreateProfile(L"Bench", L"4711", L"", 1, -1);
        vlSync_SetCurentProfile_CheckValidity(L"Bench", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
        m_ok = m_ok && m_root.isValid() && std::wstring(vlSync_GetLastAPIResult_XML()).empty();
        // Every file of the whole home, as `cp -r` takes it.
        vlSync_File_SetFileTypeToSync(0x1000, true, -1);
        vlSync_File_AddFolderToSync(path("home").toStdWString().c_str(), -1);
        vlSync_Option_Save(-1);
    }

    [[nodiscard]] QString path(const char* relative) const { return path(QString::fromLatin1(relative)); }
    [[nodiscard]] QString path(const QString& relative) const { return m_root.filePath(relative); }
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    QTemporaryDir m_root;
    bool m_ok = true;
};

World& world()
{
    static World made;
    return made;
}

// Polls as the program does, every `pollMs` (the program's 20 ms), until
// `end`; answers the events.
std::wstring eventsUntil(const std::wstring& end, unsigned long pollMs = 20)
{
    std::wstring events;
    for (;;) {
        const std::wstring polled = vlSync_GetEvents(0);
        events += polled;
        // Events come whole: the end is in the poll that brought it.
        if (polled.find(end) != std::wstring::npos)
            return events;
        QThread::msleep(pollMs);
    }
}

// `cp` with `flag` of the home into `target`, then `sync`: the plain copy's floor.
double copyThenSync(const QString& flag, const QString& target)
{
    QDir(target).removeRecursively();
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    QProcess::execute(QStringLiteral("cp"), { flag, world().path("home"), target });
    ::sync();
    return seconds(start);
}

void report(benchmark::State& state, const vl::bench::Paired& paired, const char* what, const char* baseline)
{
    paired.report(state);
    state.counters["files"] = kFiles;
    const double ratio = state.counters["ratio_vs_" + std::string(baseline)];
    std::printf("%s of %d files of %d bytes: %.3f s, %s %.3f s, ratio %.2f\n", what, kFiles, kFileBytes,
        double(state.counters["median_ms"]) / 1000, baseline,
        double(state.counters["baseline_" + std::string(baseline) + "_ms"]) / 1000, ratio);
}

void BM_FirstSynchronisationOfSmallFiles(benchmark::State& state)
{
    if (!world().ok()) {
        state.SkipWithError("the home or the profile could not be made");
        return;
    }
    const QString copies = world().path("drive/VelmoraData/profiles/Bench/files");
    vl::bench::Paired paired("cp_r_sync");
    int taken = 0;
    for (auto _ : state) {
        const double subject = paired.measureTimed(
            [&] {
                QDir(copies).removeRecursively();
                ::sync();
                const auto start = std::chrono::steady_clock::now();
                vlSync_StartSync(0);
                taken = count(eventsUntil(L"<sync state=\"end\"/>"), L"<log><action code=\"1\">");
                return seconds(start);
            },
            [&] { return copyThenSync(QStringLiteral("-r"), world().path("plain")); });
        state.SetIterationTime(subject);
    }
    if (taken != kFiles)
        state.SkipWithError("the synchronisation did not take every file");
    report(state, paired, "synchronisation", "cp_r_sync");
}
BENCHMARK(BM_FirstSynchronisationOfSmallFiles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RestoreOfSmallFiles(benchmark::State& state)
{
    if (!world().ok()) {
        state.SkipWithError("the home or the profile could not be made");
        return;
    }
    // The copies to restore, from one synchronisation off the clock.
    vlSync_StartSync(0);
    if (count(eventsUntil(L"<sync state=\"end\"/>"), L"<log><action code=\"1\">") != kFiles) {
        state.SkipWithError("the synchronisation did not take every file");
        return;
    }
    const QString restored = world().path("restored");
    vl::bench::Paired paired("cp_a_sync");
    int given = 0;
    for (auto _ : state) {
        const double subject = paired.measureTimed(
            [&] {
                QDir(restored).removeRecursively();
                ::sync();
                const auto start = std::chrono::steady_clock::now();
                vlSync_File_StartRestore(restored.toStdWString().c_str());
                given = count(eventsUntil(L"<restore state=\"end\"/>"), L"<log><action code=\"2\">");
                return seconds(start);
            },
            [&] { return copyThenSync(QStringLiteral("-a"), world().path("plain")); });
        state.SetIterationTime(subject);
    }
    if (given != kFiles)
        state.SkipWithError("the restore did not give back every file");
    report(state, paired, "restore", "cp_a_sync");
}
BENCHMARK(BM_RestoreOfSmallFiles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A home of one 100 KiB file and a profile taking it, on a drive of its own,
// synchronised once (off the clock).
struct OneFile {
    QTemporaryDir root;
    int round = 0;
    bool ok = false;
    [[nodiscard]] QString path(const char* relative) const { return root.filePath(QString::fromLatin1(relative)); }
    [[nodiscard]] QString file() const { return path("home/notes/notes.bin"); }
};

// The file as the person changes it: new bytes.
void changeFile(OneFile& data)
{
    ++data.round;
    QByteArray content(100 * 1024, char('a' + data.round % 26));
    content.prepend(QByteArray::number(data.round));
    content.truncate(100 * 1024);
    QFile file(data.file());
    data.ok = data.ok && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// One synchronisation of the changed file, from its start to its end (polled
// often, so that the poll weighs little on so short a run); its seconds.
double synchroniseChangedFile(OneFile& data)
{
    changeFile(data);
    const auto start = std::chrono::steady_clock::now();
    vlSync_StartSync(0);
    const int taken = count(eventsUntil(L"<sync state=\"end\"/>", 1), L"<log><action code=\"1\">");
    const double took = seconds(start);
    data.ok = data.ok && taken == 1;
    return took;
}

// The engine on the one-file profile, whatever bench ran before.
OneFile& useOneFile()
{
    static OneFile data;
    static const bool made = [] {
        data.ok = data.root.isValid() && QDir().mkpath(data.path("home/notes")) && QDir().mkpath(data.path("drive"))
            && QDir().mkpath(data.path("data")) && QDir().mkpath(data.path("floor"));
        return data.ok;
    }();
    qputenv("HOME", QFile::encodeName(data.path("home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path("data")));
    vlSync_Start(data.path("drive").toStdWString().c_str(), L"velmora", -1);
    if (made && data.round == 0) {
        vlSync_CreateProfile(L"One", L"4711", L"", 1, -1);
        vlSync_SetCurentProfile_CheckValidity(L"One", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
        data.ok = data.ok && std::wstring(vlSync_GetLastAPIResult_XML()).empty();
        vlSync_File_SetFileTypeToSync(0x1000, true, -1);
        vlSync_File_AddFolderToSync(data.path("home").toStdWString().c_str(), -1);
        vlSync_Option_Save(-1);
        (void)synchroniseChangedFile(data);
    } else {
        vlSync_SetCurentProfile_CheckValidity(L"One", -1);
        vlSync_LoadCurrentProfile(L"4711", -1);
    }
    return data;
}

double g_quietSeconds = 0;

void BM_SyncOfOneChangedFile_QuietDisk(benchmark::State& state)
{
    OneFile& data = useOneFile();
    const auto times = vl::bench::changedFileAgainstFloor(
        state, data.path("floor"), [&data] { return synchroniseChangedFile(data); });
    g_quietSeconds = vl::bench::Paired::median(times.runs);
    if (!data.ok)
        state.SkipWithError("the one-file synchronisation did not take its file");
}
BENCHMARK(BM_SyncOfOneChangedFile_QuietDisk)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

void BM_SyncOfOneChangedFile_BesideAWriter(benchmark::State& state)
{
    OneFile& data = useOneFile();
    vl::bench::changedFileBesideAWriter(state, data.path("other-program.bin"), g_quietSeconds, data.path("floor"),
        [&data] { return synchroniseChangedFile(data); });
    if (!data.ok)
        state.SkipWithError("the one-file synchronisation did not take its file");
}
BENCHMARK(BM_SyncOfOneChangedFile_BesideAWriter)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    vlSync_TearDown(-1);
    return 0;
}
