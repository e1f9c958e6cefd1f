// Building the profile carousel for 1,000 profiles with 200-character names,
// against building the same number of plain labels with the same names
// (goal: at most 3x the labels), both built in turns in each iteration.

#include "model/BackupProfileModel.h"
#include "model/LoginProfileModel.h"
#include "view/backup/CarouselWidget.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSharedPointer>
#include <QWidget>

namespace {

constexpr int kProfiles = 1000;

// Index 7 gives "0007 " followed by 195 n's: the zero-padded number keeps the names distinct, the
// filling makes each 200 characters long.
QString nameOf(int index) { return QStringLiteral("%1 ").arg(index, 4, 10, QLatin1Char('0')).leftJustified(200, QLatin1Char('n')); }

void BM_CarouselOfProfiles_vs_PlainLabels(benchmark::State& state)
{
    // Profiles and names are made once, before the loop, so neither side's time includes making
    // them.
    QList<QSharedPointer<vl::model::ProfileModel>> profiles;
    QStringList names;
    for (int i = 0; i < kProfiles; ++i) {
        auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
        profile->setProfileName(nameOf(i));
        // Even indexes are encrypted, so the carousel gets 500 profiles of each kind.
        profile->setEncrypted(i % 2 == 0);
        profiles.append(profile);
        names << nameOf(i);
    }
    const auto login = QSharedPointer<vl::model::LoginProfileModel>::create();
    vl::bench::Paired paired("plain_labels");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                // The carousel is a local of the lambda, so its destruction is part of the
                // measured work, as the strip's is below.
                vl::view::CarouselWidget carousel(login, nullptr);
                carousel.setProfileList(profiles);
                benchmark::DoNotOptimize(carousel.getDefaultProfile());
            },
            [&] {
                QWidget strip;
                auto* layout = new QHBoxLayout(&strip);
                for (const QString& name : names) {
                    // Created without a parent: addWidget hands the label to the strip, which
                    // deletes it when it goes out of scope.
                    auto* label = new QLabel(name);
                    label->setFixedSize(185, 125);
                    layout->addWidget(label);
                }
                benchmark::DoNotOptimize(layout->count());
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    // With 15 iterations this counts 15,000 profiles, reported as a rate over the manual time.
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_CarouselOfProfiles_vs_PlainLabels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed; a value
    // already set in the environment is kept, otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
