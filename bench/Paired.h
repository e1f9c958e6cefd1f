#pragma once

// A case and its baseline measured in the same iteration, in turns (the order
// swaps every iteration), so that a loaded machine weighs on both alike. The
// case's time is the iteration's manual time; the counters give both medians,
// named after the baseline, and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vl::bench {

// Runs of each side timed together, for sides too short for the clock alone;
// a side's time is then per run.
struct Runs {
    int subject = 1;
    int baseline = 1;
};

class Paired
{
public:
    explicit Paired(std::string baseline)
        : m_baseline(std::move(baseline))
    { }

    // Times both; answers the case's seconds.
    template <typename Case, typename Baseline> double measure(Case&& subject, Baseline&& baseline, Runs runs = {})
    {
        return inTurns([&] { return timed(subject, runs.subject); }, [&] { return timed(baseline, runs.baseline); });
    }

    // For sides that time themselves (their preparation kept off the clock):
    // each answers its own seconds; answers the case's.
    template <typename Case, typename Baseline> double measureTimed(Case&& subject, Baseline&& baseline)
    {
        return inTurns(subject, baseline);
    }

    void report(benchmark::State& state) const
    {
        const double subject = median(m_subject);
        const double baseline = median(m_baselineTimes);
        state.counters["median_ms"] = 1000.0 * subject;
        state.counters["baseline_" + m_baseline + "_ms"] = 1000.0 * baseline;
        state.counters["ratio_vs_" + m_baseline] = baseline > 0 ? subject / baseline : 0;
    }

    // Each side's fastest and slowest run beside the medians: where a side's
    // time falls in two far apart groups, the medians alone hide it.
    void reportSpread(benchmark::State& state) const
    {
        const auto [subjectFastest, subjectSlowest] = std::minmax_element(m_subject.cbegin(), m_subject.cend());
        const auto [baselineFastest, baselineSlowest]
            = std::minmax_element(m_baselineTimes.cbegin(), m_baselineTimes.cend());
        if (subjectFastest == m_subject.cend() || baselineFastest == m_baselineTimes.cend())
            return;
        state.counters["fastest_ms"] = 1000.0 * *subjectFastest;
        state.counters["slowest_ms"] = 1000.0 * *subjectSlowest;
        state.counters["baseline_" + m_baseline + "_fastest_ms"] = 1000.0 * *baselineFastest;
        state.counters["baseline_" + m_baseline + "_slowest_ms"] = 1000.0 * *baselineSlowest;
    }

    [[nodiscard]] const std::vector<double>& subjectTimes() const { return m_subject; }
    [[nodiscard]] const std::vector<double>& baselineTimes() const { return m_baselineTimes; }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    template <typename Case, typename Baseline> double inTurns(Case&& subject, Baseline&& baseline)
    {
        double subjectSeconds = 0;
        double baselineSeconds = 0;
        if (m_subjectFirst) {
            subjectSeconds = subject();
            baselineSeconds = baseline();
        } else {
            baselineSeconds = baseline();
            subjectSeconds = subject();
        }
        m_subjectFirst = !m_subjectFirst;
        m_subject.push_back(subjectSeconds);
        m_baselineTimes.push_back(baselineSeconds);
        return subjectSeconds;
    }

    template <typename Work> static double timed(Work& work, int runs)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    }

    std::string m_baseline;
    bool m_subjectFirst = true;
    std::vector<double> m_subject;
    std::vector<double> m_baselineTimes;
};

} // namespace vl::bench
