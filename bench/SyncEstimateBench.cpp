// The sync engine's size estimate of a home of 100,000 files (the scripted
// sync engine, unscripted: the program's own path), against `du -s` of the
// same home measured in the same iteration (goal: at most 2 times). Once with
// every file, once with the office files' extension filter.

#include "vlSync.h"
#include "vlSyncControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>

namespace {

// Together these give 100 x 1000 x 100 = 10,000,000 bytes, the total the whole-home case expects.
// Keep the number of files per folder even, since the office case expects exactly half of them.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr qint64 kFileBytes = 100;

// A home of kFolders x kFilesPerFolder small files, a data folder and a drive
// beside it, made once.
class Home
{
public:
    // Both environment variables change for the whole process, and before vlSync_Start, so
    // whatever reads them from then on gets the temporary folders. An empty result after the start
    // counts as success.
    Home()
    {
        const QByteArray bytes(kFileBytes, 'b');
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = m_root.filePath(QStringLiteral("home/Documents/%1").arg(folder));
            QDir().mkpath(path);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                // Odd numbers become txt and even ones jpg: note-0.jpg, note-1.txt. The office
                // filter lists txt but not jpg, so it matches 500 files in each folder.
                QFile out(QStringLiteral("%1/note-%2.%3").arg(path).arg(file).arg(file % 2 ? "txt" : "jpg"));
                m_ok = m_ok && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
            }
        }
        QDir().mkpath(m_root.filePath(QStringLiteral("data")));
        QDir().mkpath(m_root.filePath(QStringLiteral("drive")));
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
        vlSync_Start(m_root.filePath(QStringLiteral("drive")).toStdWString().c_str(), L"velmora", -1);
        m_ok = m_ok && m_root.isValid() && std::wstring(vlSync_GetLastAPIResult_XML()).empty();
    }

    [[nodiscard]] QString home() const { return m_root.filePath(QStringLiteral("home")); }
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    QTemporaryDir m_root;
    bool m_ok = true;
};

// Built at the first call, which runEstimate makes before its timed loop, so making the files is
// in no figure.
Home& home()
{
    static Home made;
    return made;
}

// One estimate through the engine interface, to its end; answers its events.
std::wstring estimate(const std::wstring& rule)
{
    vlSync_StartSizeEstimator(rule.c_str());
    std::wstring events;
    // The search covers all the text gathered so far, so a finish tag split between two calls is
    // still found.
    while (events.find(L"<finish") == std::wstring::npos) {
        events += vlSync_GetEvents(10);
        // Looking again before the sleep keeps a finished estimate from being charged another 200
        // microseconds or more.
        if (events.find(L"<finish") == std::wstring::npos)
            QThread::usleep(200);
    }
    return events;
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `rule` names no folder: the estimate is of the whole home.
void runEstimate(benchmark::State& state, std::wstring rule, quint64 expectedBytes)
{
    if (!home().ok()) {
        state.SkipWithError("the home could not be made");
        return;
    }
    const std::wstring none = L"<targets/>";
    // The rule must contain the empty targets element: without it find gives npos and replace
    // throws. Escaping keeps a path with & or < from breaking the XML.
    rule.replace(rule.find(none), none.size(),
        L"<targets><target>" + home().home().toHtmlEscaped().toStdWString() + L"</target></targets>");
    // With the closing tag included, 10000000 can't match as the start of a longer number.
    const std::wstring expected = L"<size_min>" + std::to_wstring(expectedBytes) + L"</size_min>";
    vl::bench::Paired paired("du_s");
    bool right = true;
    for (auto _ : state) {
        const double subject = paired.measureTimed(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                // After one wrong total the && skips further estimates, and the case ends with the
                // error set below the loop.
                right = right && estimate(rule).find(expected) != std::wstring::npos;
                return seconds(start);
            },
            [&] {
                const auto start = std::chrono::steady_clock::now();
                QProcess du;
                du.start(QStringLiteral("du"), { QStringLiteral("-s"), home().home() });
                // -1 lifts QProcess's default limit of 30 seconds. The time measured includes
                // starting du.
                du.waitForFinished(-1);
                return seconds(start);
            });
        // Only the estimate's seconds become the iteration's time, which UseManualTime at the
        // registration calls for.
        state.SetIterationTime(subject);
    }
    if (!right)
        state.SkipWithError("the estimate did not count every file");
    paired.report(state);
    state.counters["files"] = double(kFolders) * kFilesPerFolder;
}

void BM_EstimateWholeHome(benchmark::State& state)
{
    runEstimate(state, L"<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters/></syncRule>",
        quint64(kFolders) * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_EstimateWholeHome)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_EstimateOfficeFiles(benchmark::State& state)
{
    // 100 x 1000 / 2 = 50,000 txt files of 100 bytes make the expected 5,000,000.
    runEstimate(state,
        L"<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters><filter type=\"EXTENSION\">"
        L"doc,docx,odt,txt,rtf,xls,xlsx,ods,ppt,pptx,odp,pdf</filter></filters></syncRule>",
        quint64(kFolders) * kFilesPerFolder / 2 * kFileBytes);
}
BENCHMARK(BM_EstimateOfficeFiles)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The home is a static object, so its folder is removed after main returns, when the engine
    // has already been torn down.
    vlSync_TearDown(-1);
    return 0;
}
