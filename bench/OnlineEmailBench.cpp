// The online account form's e-mail check on texts that fail only at the end
// of their local part, against the nested-repetition pattern it replaces,
// whose cost doubles with every letter.
#include "core/OnlineAccountValidator.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

namespace {

// Letters, then a character that no part allows, then a domain: the "@" is
// there, so the pattern cannot give up before trying the local part.
QString nearMiss(int letters) { return QString(letters, QLatin1Char('a')) + QStringLiteral("!@example.com"); }

void BM_EmailCheck(benchmark::State& state)
{
    const QString text = nearMiss(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::core::OnlineAccountValidator::isWellFormedEmail(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EmailCheck)->RangeMultiplier(4)->Range(16, 65536)->Complexity();

void BM_EmailCheckNestedPattern(benchmark::State& state)
{
    const QRegularExpression nested(
        QStringLiteral("\\A[a-z0-9]+([a-z0-9\\._-]+)*@([a-z0-9]([a-z0-9-]{0,60}[a-z0-9])?\\.)+[a-z]{2,6}\\z"));
    const QString text = nearMiss(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nested.match(text).hasMatch());
}
BENCHMARK(BM_EmailCheckNestedPattern)->DenseRange(16, 24, 4);

} // namespace

BENCHMARK_MAIN();
