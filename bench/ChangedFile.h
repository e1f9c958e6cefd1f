#pragma once

// One changed file made durable by an engine's run, timed in turns against
// the floor of one durable copy of such a file on the same disk: on a quiet
// disk, and beside another program writing much to that disk, where the run
// may take at most its quiet time plus five floors (its own few flushes,
// never the other program's data).

#include "CopyBaseline.h"
#include "OtherWriter.h"
#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <vector>

namespace vl::bench {

struct ChangedFileTimes {
    std::vector<double> runs;
    std::vector<double> floors;
};

// `run` makes one run of the changed file and answers its seconds; the
// floor's copies go to `floorFolder`. The medians as counters, the run's as
// the iteration time.
// `around` runs the floor's timing (none: as it is).
inline ChangedFileTimes changedFileAgainstFloor(benchmark::State& state, const QString& floorFolder,
    const std::function<double()>& run,
    const std::function<double(const std::function<double()>&)>& around = {})
{
    const QByteArray content(100 * 1024, 'f');
    ChangedFileTimes times;
    Paired paired("durable_copy");
    const std::function<double()> floor = [&] { return durableCopy(content, floorFolder); };
    for (auto _ : state) {
        state.SetIterationTime(paired.measureTimed(
            [&] {
                times.runs.push_back(run());
                return times.runs.back();
            },
            [&] {
                times.floors.push_back(around ? around(floor) : floor());
                return times.floors.back();
            }));
    }
    paired.report(state);
    return times;
}

// The same beside another program rewriting 2 GiB at `otherFile`, against
// the limit drawn from the quiet run's median seconds.
inline ChangedFileTimes changedFileBesideAWriter(benchmark::State& state, const QString& otherFile,
    double quietSeconds, const QString& floorFolder, const std::function<double()>& run)
{
    const OtherWriter writer(otherFile, std::int64_t(2) << 30);
    // Its unwritten data builds up first, as beside a program that has been writing a while.
    QThread::sleep(3);
    ChangedFileTimes times = changedFileAgainstFloor(state, floorFolder, run);
    const double limit = quietSeconds + 5 * Paired::median(times.floors);
    state.counters["quiet_ms"] = 1000.0 * quietSeconds;
    state.counters["limit_ms"] = 1000.0 * limit;
    state.counters["within_limit"] = Paired::median(times.runs) <= limit ? 1 : 0;
    if (!writer.running())
        state.SkipWithError("the other writer stopped");
    return times;
}

// The same with the other program starting as each run (and each floor)
// begins: its data comes while the run's batch is written and made durable,
// and weighs on the choice of a whole file system's flush as much as data
// written before.
inline ChangedFileTimes changedFileAsAWriterStarts(benchmark::State& state, const QString& otherFile,
    double quietSeconds, const QString& floorFolder, const std::function<double()>& run)
{
    const auto besideNewWriter = [&otherFile](const std::function<double()>& timed) {
        const OtherWriter writer(otherFile, std::int64_t(2) << 30);
        return timed();
    };
    ChangedFileTimes times = changedFileAgainstFloor(
        state, floorFolder, [&] { return besideNewWriter(run); },
        [&](const std::function<double()>& floor) { return besideNewWriter(floor); });
    const double limit = quietSeconds + 5 * Paired::median(times.floors);
    state.counters["quiet_ms"] = 1000.0 * quietSeconds;
    state.counters["limit_ms"] = 1000.0 * limit;
    state.counters["within_limit"] = Paired::median(times.runs) <= limit ? 1 : 0;
    return times;
}

} // namespace vl::bench
