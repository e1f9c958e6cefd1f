// Application-event routing and link decoration, each timed in turns with its
// baseline in the same iteration: a raw stream-reader pass over the same
// events, and a plain character copy of the same text.
#include "core/FileUtils.h"
#include "engine/AppActionController.h"

#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace {

// Cycles through four event texts, so a count of 10,000 gives 2,500 of each. They differ in shape
// on purpose: one opens with an XML declaration, one has a child element, and one has an attribute
// value with a space in it.
std::vector<std::wstring> sampleEvents(int count)
{
    const wchar_t* kinds[] = {
        L"<?xml version=\"1.0\"?><event type=\"button_pushed\"/>",
        L"<event type=\"backup_installation_device_unplugged\" path=\"/Volumes/update drive\"/>",
        L"<event type=\"marketing_campaign_check\"><campaign id=\"7\">Spring</campaign></event>",
        L"<event type=\"application_installer_end\" status=\"FAILED\"/>",
    };
    std::vector<std::wstring> events;
    // The divisor must stay equal to the number of entries in kinds, or the index runs past the
    // array or leaves texts out.
    for (int i = 0; i < count; ++i)
        events.emplace_back(kinds[i % 4]);
    return events;
}

// Builds lines of filler that each end in one numbered link. The caller must pass at least one
// link, as the length is divided by it.
QString linkText(int bytes, int links)
{
    QString text;
    // The 30 leaves room for the link part, which is 25 characters plus the digits of its number.
    // For 50,000 and 500 links the fill is 70, so each line has 96 to 98 characters and the whole
    // text stays a little under the size asked for.
    const int fill = bytes / links - 30;
    for (int i = 0; i < links; ++i) {
        text += QString(fill, QLatin1Char('x'));
        text += QStringLiteral(" http://site%1.example/p \r\n").arg(i);
    }
    return text;
}

} // namespace

static void BM_RouteApplicationEvents_vs_ReadEventTypes(benchmark::State& state)
{
    vlBackupControl_Reset();
    const auto controller = vl::core::AppActionController::getInstance();
    int emitted = 0;
    // Ties the two connections to this function: they end when context is destroyed. It is
    // declared after emitted, so it goes first and no slot can write to a counter that is gone.
    QObject context;
    QObject::connect(
        controller.data(), &vl::core::AppActionController::signal_buttonPushed, &context, [&emitted] { ++emitted; });
    QObject::connect(controller.data(), &vl::core::AppActionController::signal_installDeviceUnplugged, &context,
        [&emitted] { ++emitted; });
    const auto events = sampleEvents(int(state.range(0)));
    vl::bench::Paired paired("read_event_types");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                for (const auto& event : events)
                    vl::core::AppActionController::eventCallback(event.c_str(), nullptr);
            },
            [&] {
                int found = 0;
                for (const auto& event : events) {
                    QXmlStreamReader reader(QString::fromWCharArray(event.c_str()));
                    // Stops at the root element, so the campaign child is not read. atEnd() also
                    // turns true on a parse error, which keeps malformed text from looping for
                    // good.
                    while (!reader.atEnd() && !reader.isStartElement())
                        reader.readNext();
                    // Summing the lengths of the type values gives each parse a result that is
                    // used, so the work cannot be optimised away.
                    found += reader.attributes().value(QLatin1String("type")).size();
                }
                benchmark::DoNotOptimize(found);
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    benchmark::DoNotOptimize(emitted);
    // One iteration routes the whole list, so the items are iterations times the list length, not
    // iterations alone.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RouteApplicationEvents_vs_ReadEventTypes)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

static void BM_HyperLinkDecoration_vs_CopyText(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    // One link per 100 characters at each size: 500 links for 50,000 and 2,000 for 200,000. With
    // the density fixed, only the length changes between runs, which the linear fit relies on.
    const QString text = linkText(bytes, bytes / 100);
    vl::bench::Paired paired("copy_text");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] { benchmark::DoNotOptimize(vl::core::tools::hyperLinkDecoration(text)); },
            [&] {
                QString copy;
                // Reserving first keeps reallocation out of the baseline, leaving just the cost
                // per character.
                copy.reserve(text.size());
                for (QChar c : text)
                    copy += c;
                benchmark::DoNotOptimize(copy);
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    // Gives the size that the oN fit at registration sets the three timings against.
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_HyperLinkDecoration_vs_CopyText)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
