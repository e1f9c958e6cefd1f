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

class Paired
{
public:
    explicit Paired(std::string baseline)
        : m_baseline(std::move(baseline))
    { }

    // Times both; answers the case's seconds.
    template <typename Case, typename Baseline> double measure(Case&& subject, Baseline&& baseline)
    {
        double subjectSeconds = 0;
        double baselineSeconds = 0;
        if (m_subjectFirst) {
            subjectSeconds = timed(subject);
            baselineSeconds = timed(baseline);
        } else {
            baselineSeconds = timed(baseline);
            subjectSeconds = timed(subject);
        }
        m_subjectFirst = !m_subjectFirst;
        m_subject.push_back(subjectSeconds);
        m_baselineTimes.push_back(baselineSeconds);
        return subjectSeconds;
    }

    void report(benchmark::State& state) const
    {
        const double subject = median(m_subject);
        const double baseline = median(m_baselineTimes);
        state.counters["median_ms"] = 1000.0 * subject;
        state.counters["baseline_" + m_baseline + "_ms"] = 1000.0 * baseline;
        state.counters["ratio_vs_" + m_baseline] = baseline > 0 ? subject / baseline : 0;
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    template <typename Work> static double timed(Work& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::string m_baseline;
    bool m_subjectFirst = true;
    std::vector<double> m_subject;
    std::vector<double> m_baselineTimes;
};

} // namespace vl::bench
