// The online account form's e-mail check on texts that fail only at the end
// of their local part, each iteration timed in turns with a baseline: the
// nested-repetition pattern it replaces, whose cost doubles with every
// letter, and one plain pass over the same text (the floor of any check).
// Short checks are timed in batches.
#include "core/OnlineAccountValidator.h"

#include "Paired.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Letters, then a character that no part allows, then a domain: the "@" is
// there, so the pattern cannot give up before trying the local part.
QString nearMiss(int letters) { return QString(letters, QLatin1Char('a')) + QStringLiteral("!@example.com"); }

bool checked(const QString& text) { return vl::core::OnlineAccountValidator::isWellFormedEmail(text); }

void BM_EmailCheck_vs_NestedPattern(benchmark::State& state)
{
    const QRegularExpression nested(
        QStringLiteral("\\A[a-z0-9]+([a-z0-9\\._-]+)*@([a-z0-9]([a-z0-9-]{0,60}[a-z0-9])?\\.)+[a-z]{2,6}\\z"));
    const QString text = nearMiss(int(state.range(0)));
    vl::bench::Paired paired("nested_pattern");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { benchmark::DoNotOptimize(checked(text)); },
            [&] { benchmark::DoNotOptimize(nested.match(text).hasMatch()); }, { 1000, 1 });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
}
// The iteration time is one check's: the count is fixed, not grown to fill a time.
BENCHMARK(BM_EmailCheck_vs_NestedPattern)->DenseRange(16, 24, 4)->UseManualTime()->Iterations(9);

void BM_EmailCheck_vs_PlainScan(benchmark::State& state)
{
    const QString text = nearMiss(int(state.range(0)));
    const int runs = std::max(1, (1 << 18) / int(state.range(0)));
    vl::bench::Paired paired("plain_scan");
    for (auto _ : state) {
        const double seconds = paired.measure([&] { benchmark::DoNotOptimize(checked(text)); },
            [&] {
                int allowed = 0;
                for (const QChar c : text) {
                    const char16_t u = c.unicode();
                    allowed += (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-'
                        || u == '@';
                }
                benchmark::DoNotOptimize(allowed);
            },
            { runs, runs });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EmailCheck_vs_PlainScan)->RangeMultiplier(4)->Range(16, 65536)->UseManualTime()->Iterations(21)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
