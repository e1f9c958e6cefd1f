// The backup options editor's live size estimate over a selection of 50,000
// files: from a click on a file category to the estimate on the editor's bar
// (editor), against the stand-in engine's own walk of the same selection
// polled directly (engine), both timed in turns in each iteration. The goal is
// the editor at most 1.5 times the engine, with the event loop turning at
// least every 100 ms (max_gap_ms).

#include "engine/BackupActionController.h"
#include "model/BackupOptionsModel.h"
#include "model/BackupProfileModel.h"
#include "model/SyncRule.h"
#include "view/backup/AdvancedSettingsWidget.h"

#include "vlBackup.h"
#include "vlBackupControl.h"

#include "Paired.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFolders = 500;
constexpr int kFilesEach = 100; // 50,000 files

std::wstring wide(const QString& text) { return text.toStdWString(); }

// The tree is made on the first call and kept for the rest of the process, so later calls only
// hand back the same folder. It is removed when the static object is destroyed, after main() has
// returned.
const QTemporaryDir& data()
{
    static QTemporaryDir temp;
    static bool made = false;
    if (!made) {
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = QStringLiteral("%1/local/d%2").arg(temp.path()).arg(folder, 3, 10, QLatin1Char('0'));
            QDir().mkpath(path);
            for (int file = 0; file < kFilesEach; ++file) {
                // Even numbers become pictures and odd ones documents: f0.jpg, f1.doc, f2.jpg, so
                // each folder holds 50 of each, one byte long.
                QFile out(QStringLiteral("%1/f%2.%3").arg(path).arg(file).arg(file % 2 ? "doc" : "jpg"));
                if (out.open(QIODevice::WriteOnly))
                    out.write("x");
            }
        }
        QDir().mkpath(temp.path() + QStringLiteral("/device"));
        made = true;
    }
    return temp;
}

// Builds a profile with photos selected and documents left out, which leaves the documents box for
// the benchmark to change. Each caller passes its own empty document, since the targets element
// becomes its root.
QSharedPointer<vl::model::BackupProfileModel> profile(QDomDocument& document)
{
    auto profile = QSharedPointer<vl::model::BackupProfileModel>::create();
    profile->setProfileName(QStringLiteral("Home"));
    const auto options = profile->getOptionModel();
    options->addSyncRule(QSharedPointer<vl::model::SyncRule>::create(vl::model::LOCAL, vl::model::FILE));
    options->selectSyncRuleLocation(vl::model::LOCAL);
    QDomElement targets = document.createElement(QStringLiteral("targets"));
    QDomElement target = document.createElement(QStringLiteral("target"));
    QDomElement uri = document.createElement(QStringLiteral("uri"));
    uri.appendChild(document.createTextNode(data().path() + QStringLiteral("/local")));
    target.appendChild(uri);
    targets.appendChild(target);
    document.appendChild(targets);
    options->setTargets(targets.elementsByTagName(QStringLiteral("target")));
    options->selectPhotosFiles(true);
    options->selectSomeFiles(true);
    return profile;
}

void prepareEngine()
{
    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(wide(data().path() + QStringLiteral("/engine")).c_str());
    vlBackupControl_SetTreeFolders(
        wide(data().path() + QStringLiteral("/local")).c_str(), wide(data().path() + QStringLiteral("/device")).c_str());
}

void BM_LiveEstimate_Editor_vs_Engine(benchmark::State& state)
{
    prepareEngine();
    vl::core::BackupActionController::getInstance()->setupEngine();
    QDomDocument document;
    const auto edited = profile(document);
    // Declared before the editor, so it is destroyed after it. The other way round the host would
    // delete a child that lives on the stack.
    QWidget host;
    vl::view::AdvancedSettingsWidget editor(edited, &host, true);
    editor.slot_localize();
    editor.updateTabList(vl::model::LOCAL);
    edited->getOptionModel()->updateOptions();
    auto* documents = editor.findChild<QCheckBox*>(QStringLiteral("documentCheckBox"));

    // The engine's own walk of the same selection, documents included.
    QDomDocument engineDocument;
    // A second profile, so that selecting documents here leaves the edited one as it was. Its
    // rules are turned into text once, before the loop, and that work stays out of the engine's
    // time.
    const auto walked = profile(engineDocument);
    walked->getOptionModel()->selectDocumentFiles(true);
    QString rules;
    QTextStream stream(&rules);
    walked->getOptionModel()->serializeSyncRules(QDomDocument()).save(stream, 2);

    // The longest time the event loop went without turning.
    QElapsedTimer sinceTurn;
    // Kept across all iterations. Turns 3, 40 and 12 ms apart leave 40 here.
    qint64 maxGap = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, sinceTurn.restart());
    });
    vl::bench::Paired paired("engine");
    for (auto _ : state) {
        const double seconds = paired.measure(
            [&] {
                bool estimated = false;
                // Connected before the click, so that a signal sent during the click itself is not
                // missed.
                const auto done = QObject::connect(edited->getOptionModel().data(),
                    &vl::model::BackupOptionsModel::signal_sizeEstimatedUpdated, [&] { estimated = true; });
                // Started anew each time, or the engine's turn, during which this loop does not
                // run, would count as a gap.
                sinceTurn.start();
                turns.start(0);
                documents->click();
                // The zero timer has an event ready at each turn, so a pass lasts its 5 ms and the
                // flag may be seen about that much late. Nothing else ends the wait: it relies on
                // the signal coming after each click.
                while (!estimated)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                turns.stop();
                // The slot holds a reference to the local flag, so the connection must not outlive
                // this call.
                QObject::disconnect(done);
            },
            [&] {
                vlBackup_StartSizeEstimator(wide(rules).c_str());
                bool ended = false;
                while (!ended) {
                    const QString events = QString::fromWCharArray(vlBackup_GetEvents(250));
                    ended = events.contains(QLatin1String("size_end"));
                    const int at = events.indexOf(QLatin1String("<size>"));
                    // The size is read even from the answer that ends the walk. For
                    // "<size>50000</size>" at position 0 the closing tag is at 11, so 11 - 0 - 6 =
                    // 5 characters are taken. Later answers overwrite the counter.
                    if (at >= 0) {
                        state.counters["engine_bytes"]
                            = events.mid(at + 6, events.indexOf(QLatin1String("</size>")) - at - 6).toDouble();
                    }
                }
            });
        state.SetIterationTime(seconds);
    }
    paired.report(state);
    state.counters["max_gap_ms"] = double(maxGap);
    // Stands beside engine_bytes, so that the two sides' results can be compared as well as their
    // times.
    state.counters["bytes"] = double(edited->getOptionModel()->getDeviceSizeEstimated());
}

// Manual time is needed because each iteration runs both sides, while only the editor's seconds
// are to be reported.
BENCHMARK(BM_LiveEstimate_Editor_vs_Engine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Makes the 50,000 files up front, outside any benchmark.
    data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vlBackupControl_Reset();
    return 0;
}
