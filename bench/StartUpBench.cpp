// Start-up to the first window, as a person sees it: from starting the
// program to the X server's MapNotify of its first real window (the splash
// screen apart), for both product lines on the stand-in engine, against a bare
// Qt program that maps one window, measured the same way. The bench runs its
// own Xvfb; each iteration measures both sides, in turns, so that the load of
// a shared machine weighs on both alike. Reported: medians, their ratio (goal:
// at most 1.5) and the resident memory of each program at its first window.
// The backup line's first window on a fresh data folder is its splash screen,
// which does not say it is one; a case of its own measures to the setup
// wizard, the first window with a title (the bare window has one too), and
// another, on a drive that holds a profile, to the login window. Those two
// are also measured against a fair floor: a plain Qt wizard of our own with
// the setup wizard's first page (bench_fair_wizard), in the same run, each
// run of the three sides listed.

#include "Paired.h"
#include "vlBackup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A private X server for the whole run.
class XServer
{
public:
    XServer()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = ":" + number.trimmed();
    }
    ~XServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    [[nodiscard]] const QByteArray& display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

XServer& xServer()
{
    static XServer server;
    return server;
}

struct Start {
    double seconds = -1; // to the first real window's map
    double residentMiB = 0; // the program's resident memory then
    QString fault; // why there is no figure
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Whether the window says it is a splash screen.
bool isSplash(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, xcb_atom_t splash)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
    bool found = false;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        found = std::find(atoms, atoms + count, splash) != atoms + count;
        free(reply);
    }
    return found;
}

// A copy of the program already running on the machine (another person's
// tests on a shared machine) makes it refuse to start, with its "already
// launched" message and no window. Where the machine allows it, each program
// starts in a process namespace of its own, which sees no other copy; both
// sides alike.
bool canIsolate()
{
    static const bool can = QProcess::execute(QStringLiteral("unshare"),
                                { QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                                    QStringLiteral("--kill-child"), QStringLiteral("true") })
        == 0;
    return can;
}

// The first child of process `pid`; 0 when there is none.
qint64 firstChild(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (pid <= 0 || !children.open(QIODevice::ReadOnly))
        return 0;
    return children.readAll().trimmed().split(' ').value(0).toLongLong();
}

// The program itself: when isolated, the child of the shell that unshare starts.
qint64 programPid(const QProcess& process)
{
    const qint64 pid = process.processId();
    return canIsolate() ? firstChild(firstChild(pid)) : pid;
}

// The signal that ended the program, 0 when it exited. QProcess keeps the
// signal that ended a crashed process as its exit code; the shell that runs
// an isolated program exits with 128 + that signal.
int endingSignal(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return process.exitCode();
    return canIsolate() && process.exitCode() > 128 ? process.exitCode() - 128 : 0;
}

QString endOf(const QProcess& process)
{
    const int signal = endingSignal(process);
    if (signal == 0)
        return QStringLiteral("ended with exit code %1").arg(process.exitCode());
    return QStringLiteral("was killed by signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
}

// Stops the program as the system does, with SIGTERM to the program itself
// (unshare holds SIGTERM back, so terminate() would reach nobody). Empty when
// it ended as asked; a program without a handler of its own ends by the
// signal itself.
QString stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) {
        return endingSignal(process) != 0
            ? QStringLiteral("the program ") + endOf(process) + QStringLiteral(" after its first window")
            : QString();
    }
    const qint64 pid = programPid(process);
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return QStringLiteral("the program did not end within 10 s of its stop request");
    }
    if (const int signal = endingSignal(process); signal != 0 && signal != SIGTERM)
        return QStringLiteral("the program ") + endOf(process) + QStringLiteral(" when asked to stop");
    return {};
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Whether the window has a title: the backup line's splash screen has none
// and does not say it is a splash screen.
bool hasTitle(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    const bool titled = reply && xcb_get_property_value_length(reply) > 0;
    free(reply);
    return titled;
}

// Starts `program`, waits for the map of its first window that is not a
// splash screen (with `titled`, the first with a title), reads its memory,
// then stops it (not timed).
Start timeToWindow(
    const QString& program, const QStringList& arguments, QProcessEnvironment environment, bool titled = false)
{
    Start start;
    xcb_connection_t* connection = xcb_connect(xServer().display().constData(), nullptr);
    for (int attempt = 0; xcb_connection_has_error(connection) && attempt < 50; ++attempt) {
        xcb_disconnect(connection);
        ::poll(nullptr, 0, 100);
        connection = xcb_connect(xServer().display().constData(), nullptr);
    }
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        start.fault = QStringLiteral("no X server at ") + QString::fromLatin1(xServer().display());
        return start;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t splash = atom(connection, "_NET_WM_WINDOW_TYPE_SPLASH");
    xcb_flush(connection);

    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xServer().display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    // Not the namespace's first process: that one ignores the signals it has
    // no handler for, the stop request included, and its abort() ends as a
    // SIGSEGV. A shell takes that place and waits for the program.
    if (canIsolate())
        process.start(QStringLiteral("unshare"),
            QStringList { QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("\"$0\" \"$@\"; exit $?"), program }
                + arguments);
    else
        process.start(program, arguments);
    process.waitForStarted(10000);
    pollfd x { xcb_get_file_descriptor(connection), POLLIN, 0 };
    while (start.seconds < 0 && clock.elapsed() < 60000) {
        if (process.state() == QProcess::NotRunning) {
            start.fault = QStringLiteral("the program ") + endOf(process) + QStringLiteral(" before its first window");
            break;
        }
        ::poll(&x, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && start.seconds < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const double now = clock.nsecsElapsed() / 1e9;
                if (!map->override_redirect && !isSplash(connection, map->window, type, splash)
                    && (!titled || hasTitle(connection, map->window))) {
                    start.seconds = now;
                    start.residentMiB = residentMiB(programPid(process));
                }
            }
            free(event);
        }
        // The program's stop request is read by its own event loop.
        process.waitForFinished(0);
    }
    if (start.seconds < 0 && start.fault.isEmpty())
        start.fault = QStringLiteral("no window shown within a minute");
    xcb_disconnect(connection);
    const QString stopFault = stop(process);
    if (start.fault.isEmpty() && !stopFault.isEmpty()) {
        start.seconds = -1;
        start.fault = stopFault;
    }
    return start;
}

// What the drive holds at the start.
enum class Drive { Fresh, SetUp };

const char kSetUpSwitch[] = "--set-up-drive";

// In a process of its own (this program again, with the folder's environment):
// the stand-in engine, through its ordinary calls, makes a profile with a
// password on `drive`, as the wizard's profile page leaves it. The next start
// on that drive opens the login window.
int setUpDrive(const char* drivePath)
{
    const std::wstring drive = QString::fromLocal8Bit(drivePath).toStdWString();
    vlAPP_Setup(drive.c_str(), L"VelmoraBackup", 0, nullptr, L"VELMORA");
    vlBackup_Setup();
    vlBackup_Start(drive.c_str(), L"VELMORA", L"1", L"1.0");
    const bool made = std::wstring(vlBackup_CreateProfile(L"Home", L"bench-Pa55word", L"")) == L"SUCCESS";
    vlBackup_Stop();
    vlBackup_TearDown();
    vlAPP_TearDown();
    return made ? 0 : 1;
}

bool setUp(const QString& drive, const QProcessEnvironment& environment)
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(kSetUpSwitch), drive });
    return helper.waitForFinished(60000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

// Manual time: the application's time to its first real window. Counters:
// the medians of both sides, their ratio, and the memory of both.
void firstWindow(benchmark::State& state, const char* program, bool titled = false, Drive drive = Drive::Fresh,
    bool fairFloor = false)
{
    if (xServer().display().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    QTemporaryDir folder;
    const QString drivePath = folder.filePath(QStringLiteral("drive"));
    QDir().mkpath(drivePath);
    QDir().mkpath(folder.filePath(QStringLiteral("home")));
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    if (drive == Drive::SetUp && !setUp(drivePath, environment)) {
        state.SkipWithError("the engine made no profile on the drive");
        return;
    }

    std::vector<double> application;
    std::vector<double> bare;
    std::vector<double> fairTimes;
    std::vector<double> applicationMiB;
    std::vector<double> bareMiB;
    // The program and its yardsticks, each iteration begun by the next of
    // them in turn, so that the load of a shared machine weighs on all alike.
    std::size_t first = 0;
    for (auto _ : state) {
        Start programStart;
        Start yardstick;
        Start fair;
        std::vector<std::function<void()>> sides {
            [&] { yardstick = timeToWindow(QStringLiteral(VL_BARE_WINDOW_PROGRAM), {}, environment, titled); },
            [&] {
                programStart = timeToWindow(QString::fromLocal8Bit(program),
                    { QStringLiteral("--datapath=") + drivePath }, environment, titled);
            },
        };
        if (fairFloor)
            sides.push_back(
                [&] { fair = timeToWindow(QStringLiteral(VL_FAIR_WIZARD_PROGRAM), {}, environment, titled); });
        for (std::size_t i = 0; i < sides.size(); ++i)
            sides[(first + i) % sides.size()]();
        first = (first + 1) % sides.size();
        if (programStart.seconds < 0 || yardstick.seconds < 0 || (fairFloor && fair.seconds < 0)) {
            const QString fault = programStart.seconds < 0 ? programStart.fault
                : yardstick.seconds < 0                    ? QStringLiteral("bare window: ") + yardstick.fault
                                                           : QStringLiteral("fair floor: ") + fair.fault;
            state.SkipWithError(fault.toLocal8Bit().constData());
            return;
        }
        state.SetIterationTime(programStart.seconds);
        application.push_back(programStart.seconds);
        bare.push_back(yardstick.seconds);
        if (fairFloor)
            fairTimes.push_back(fair.seconds);
        applicationMiB.push_back(programStart.residentMiB);
        bareMiB.push_back(yardstick.residentMiB);
    }
    using vl::bench::Paired;
    state.counters["median_ms"] = 1000.0 * Paired::median(application);
    state.counters["baseline_bare_qt_window_ms"] = 1000.0 * Paired::median(bare);
    state.counters["ratio_vs_bare"] = Paired::median(application) / Paired::median(bare);
    if (fairFloor) {
        state.counters["fair_floor_qt_wizard_ms"] = 1000.0 * Paired::median(fairTimes);
        state.counters["ratio_vs_fair_floor"] = Paired::median(application) / Paired::median(fairTimes);
        const auto runs = [](const std::vector<double>& seconds) {
            QStringList shown;
            for (const double value : seconds)
                shown << QString::number(1000.0 * value, 'f', 0);
            return shown.join(QLatin1Char(' '));
        };
        std::fprintf(stderr, "%s runs (ms): program %s | fair floor %s | bare window %s\n",
            drive == Drive::SetUp ? "login window" : "setup wizard",
            qPrintable(runs(application)), qPrintable(runs(fairTimes)), qPrintable(runs(bare)));
    }
    state.counters["rss_MiB"] = Paired::median(applicationMiB);
    state.counters["baseline_rss_MiB"] = Paired::median(bareMiB);
    state.counters["own_process_namespace"] = canIsolate() ? 1 : 0;
}

void BM_BackupFirstWindow_vs_BareQtWindow(benchmark::State& state) { firstWindow(state, VL_BACKUP_PROGRAM); }
void BM_SyncFirstWindow_vs_BareQtWindow(benchmark::State& state) { firstWindow(state, VL_SYNC_PROGRAM); }
// A fresh data folder: past the splash screen to the setup wizard.
void BM_BackupWizard_vs_BareQtWindow(benchmark::State& state)
{
    firstWindow(state, VL_BACKUP_PROGRAM, true, Drive::Fresh, true);
}
// A drive that holds a profile: past the splash screen to the login window.
void BM_BackupLogin_vs_BareQtWindow(benchmark::State& state)
{
    firstWindow(state, VL_BACKUP_PROGRAM, true, Drive::SetUp, true);
}

BENCHMARK(BM_BackupFirstWindow_vs_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SyncFirstWindow_vs_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BackupWizard_vs_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BackupLogin_vs_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kSetUpSwitch) == 0)
        return setUpDrive(argv[2]);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
