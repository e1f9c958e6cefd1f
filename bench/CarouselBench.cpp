// Building the profile carousel for 1,000 profiles with 200-character names,
// against building the same number of plain labels with the same names
// (goal: at most 3x the labels).

#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "view/backup/CarouselWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSharedPointer>
#include <QWidget>

namespace {

constexpr int kProfiles = 1000;

QString nameOf(int index) { return QStringLiteral("%1 ").arg(index, 4, 10, QLatin1Char('0')).leftJustified(200, QLatin1Char('n')); }

void BM_CarouselOfProfiles(benchmark::State& state)
{
    QList<QSharedPointer<vl::model::ProfileModel>> profiles;
    for (int i = 0; i < kProfiles; ++i) {
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(nameOf(i));
        profile->setEncrypted(i % 2 == 0);
        profiles.append(profile);
    }
    const auto login = QSharedPointer<vl::model::LoginProfileModel>::create();
    for (auto _ : state) {
        vl::view::CarouselWidget carousel(login, nullptr);
        carousel.setProfileList(profiles);
        benchmark::DoNotOptimize(carousel.getDefaultProfile());
    }
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_CarouselOfProfiles)->Unit(benchmark::kMillisecond);

void BM_PlainLabels(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < kProfiles; ++i)
        names << nameOf(i);
    for (auto _ : state) {
        QWidget strip;
        auto* layout = new QHBoxLayout(&strip);
        for (const QString& name : names) {
            auto* label = new QLabel(name);
            label->setFixedSize(185, 125);
            layout->addWidget(label);
        }
        benchmark::DoNotOptimize(layout->count());
    }
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_PlainLabels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
