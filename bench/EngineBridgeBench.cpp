// Application-event routing and link decoration.
// Baselines: a raw stream-reader pass over the same events, and a plain
// character copy of the same text.
#include "core/FileUtils.h"
#include "engine/AppActionController.h"

#include "vlBackupControl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> sampleEvents(int count)
{
    const wchar_t* kinds[] = {
        L"<?xml version=\"1.0\"?><event type=\"button_pushed\"/>",
        L"<event type=\"backup_installation_device_unplugged\" path=\"/Volumes/update drive\"/>",
        L"<event type=\"marketing_campaign_check\"><campaign id=\"7\">Spring</campaign></event>",
        L"<event type=\"application_installer_end\" status=\"FAILED\"/>",
    };
    std::vector<std::wstring> events;
    for (int i = 0; i < count; ++i)
        events.emplace_back(kinds[i % 4]);
    return events;
}

QString linkText(int bytes, int links)
{
    QString text;
    const int fill = bytes / links - 30;
    for (int i = 0; i < links; ++i) {
        text += QString(fill, QLatin1Char('x'));
        text += QStringLiteral(" http://site%1.example/p \r\n").arg(i);
    }
    return text;
}

} // namespace

static void BM_RouteApplicationEvents(benchmark::State& state)
{
    vlBackupControl_Reset();
    const auto controller = vl::core::AppActionController::getInstance();
    int emitted = 0;
    QObject context;
    QObject::connect(
        controller.data(), &vl::core::AppActionController::signal_buttonPushed, &context, [&emitted] { ++emitted; });
    QObject::connect(controller.data(), &vl::core::AppActionController::signal_installDeviceUnplugged, &context,
        [&emitted] { ++emitted; });
    const auto events = sampleEvents(int(state.range(0)));
    for (auto _ : state) {
        for (const auto& event : events)
            vl::core::AppActionController::eventCallback(event.c_str(), nullptr);
    }
    benchmark::DoNotOptimize(emitted);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RouteApplicationEvents)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_Baseline_ReadEventTypes(benchmark::State& state)
{
    const auto events = sampleEvents(int(state.range(0)));
    for (auto _ : state) {
        int found = 0;
        for (const auto& event : events) {
            QXmlStreamReader reader(QString::fromWCharArray(event.c_str()));
            while (!reader.atEnd() && !reader.isStartElement())
                reader.readNext();
            found += reader.attributes().value(QLatin1String("type")).size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Baseline_ReadEventTypes)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_HyperLinkDecoration(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    const QString text = linkText(bytes, bytes / 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::core::tools::hyperLinkDecoration(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_HyperLinkDecoration)->Arg(50000)->Arg(100000)->Arg(200000)->Complexity(benchmark::oN);

static void BM_Baseline_CopyText(benchmark::State& state)
{
    const QString text = linkText(int(state.range(0)), int(state.range(0)) / 100);
    for (auto _ : state) {
        QString copy;
        copy.reserve(text.size());
        for (QChar c : text)
            copy += c;
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_Baseline_CopyText)->Arg(200000);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
