// The real executable on a real (virtual) X display, started as ./run.sh
// starts it: the demo's documents stand for the home, the demo drive is its
// --datapath. The first start shows the setup wizard; a person walks it with
// its default choices (keys and clicks through xdotool), each click made
// once the program has said which page is up (its window log), the
// documents reach the drive byte for byte and the run page lists them, as a
// screen reader reads it on the accessibility bus; the system's stop request
// (SIGTERM) ends the program cleanly. The next start, with a marketing
// campaign announced by the engine's settings file, opens the login window,
// logs in and shows the campaign's page over the main window and the run
// panel of the profile's live backup; a person clicks what is on top, once
// each: the popup's OK, then the panel's OK once a screen reader reads it
// there, and the program runs on. Each start has an X server of its own, on
// a display the server chooses itself.

#include "PageServer.h"
#include "ScreenReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// Generous: the sanitizer build under a loaded machine starts slowly. Each
// wait ends as soon as what it waits for is there.
constexpr int kWait = 180000;

// A child of this test in a session of its own, so that its end reaches
// whatever it started (the X server's, the bus's, the program's own
// children) and nothing else. The group is signalled only while its
// leader, this test's child, is not yet reaped: its number cannot have been
// given to another process.
class OwnProcess : public QProcess
{
public:
    OwnProcess()
    {
        setChildProcessModifier([] { ::setsid(); });
    }
    ~OwnProcess() override { end(SIGKILL); }

    // Sends `signal` to the whole session and waits for its leader.
    void end(int signal)
    {
        if (state() != NotRunning && processId() > 0) {
            ::kill(-pid_t(processId()), signal);
            waitForFinished(30000);
        }
    }

    // The first line of the standard output, without its end; empty when
    // none came in time.
    QByteArray firstLine(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_output.contains('\n') && clock.elapsed() < milliseconds && state() != NotRunning) {
            waitForReadyRead(200);
            m_output += readAllStandardOutput();
        }
        m_output += readAllStandardOutput();
        const qsizetype end = m_output.indexOf('\n');
        return end < 0 ? QByteArray() : m_output.left(end).trimmed();
    }

private:
    QByteArray m_output;
};

// An X server of this test's own, on the display it chose itself (no number
// guessed, so no race with another server starting on the machine), that
// takes only clients holding its cookie.
class XServer
{
public:
    explicit XServer(const QString& folder)
        : m_authority(folder + QStringLiteral("/Xauthority"))
    {
        QString cookie;
        for (int part = 0; part < 4; ++part)
            cookie += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        // The server reads every cookie of its file; a client looks for the
        // one of its display, added once the display is known.
        if (!xauth({ QStringLiteral("add"), QStringLiteral(":0"), QStringLiteral("."), cookie }))
            return;
        m_server.setStandardErrorFile(folder + QStringLiteral("/Xvfb.log"));
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-auth"), m_authority });
        bool number = false;
        const QByteArray display = m_server.firstLine(60000);
        display.toUInt(&number);
        if (number && xauth({ QStringLiteral("add"), QLatin1Char(':') + QString::fromLatin1(display),
                          QStringLiteral("."), cookie }))
            m_display = QLatin1Char(':') + QString::fromLatin1(display);
    }

    // Asked first, so that it tidies its display's files away.
    ~XServer() { m_server.end(SIGTERM); }

    bool started() const { return !m_display.isEmpty(); }
    const QString& display() const { return m_display; }
    const QString& authority() const { return m_authority; }

private:
    bool xauth(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(QStringLiteral("xauth"), QStringList{ QStringLiteral("-q"), QStringLiteral("-f"), m_authority } + arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QString m_authority;
    QString m_display;
    OwnProcess m_server;
};

// A desktop session's bus of this test's own, for a screen reader.
class SessionBus
{
public:
    explicit SessionBus(const QProcessEnvironment& environment)
    {
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        m_address = QString::fromLocal8Bit(m_daemon.firstLine(60000));
    }

    // With the accessibility bus it started on demand.
    ~SessionBus() { m_daemon.end(SIGTERM); }

    const QString& address() const { return m_address; }

private:
    OwnProcess m_daemon;
    QString m_address;
};

// One start of the program on an X server of its own, with its error output.
class Program
{
public:
    // With `screenReader`, the display has a desktop session of its own
    // whose accessibility bus a screen reader reads.
    Program(QProcessEnvironment environment, const QStringList& arguments, bool screenReader = false)
        : m_server(m_folder.path())
    {
        if (!m_folder.isValid() || !m_server.started()) {
            QFile log(m_folder.filePath(QStringLiteral("Xvfb.log")));
            m_output = "The X server did not start.\n" + (log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray());
            return;
        }
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("XAUTHORITY"), m_server.authority());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (screenReader) {
            m_bus = std::make_unique<SessionBus>(environment);
            if (m_bus->address().isEmpty()) {
                m_output = "The session bus did not start.\n";
                return;
            }
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
            // As on a desktop where a screen reader runs: the program shows
            // its widgets on the accessibility bus.
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(VL_BACKUP_PROGRAM), arguments);
    }

    // Reads the error output until `text` shows (after the first `from`
    // bytes), the program ends or the time is up.
    bool waitForOutput(const QByteArray& text, int milliseconds = kWait, qsizetype from = 0)
    {
        QElapsedTimer clock;
        clock.start();
        const auto seen = [&] { return m_output.indexOf(text, from) >= 0; };
        while (!seen() && clock.elapsed() < milliseconds && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_output += m_process.readAllStandardError();
        }
        m_output += m_process.readAllStandardError();
        return seen();
    }

    // The last page the program reported showing; empty before the first.
    QByteArray currentPage()
    {
        m_output += m_process.readAllStandardError();
        const qsizetype at = m_output.lastIndexOf(kPageShown);
        if (at < 0)
            return {};
        const qsizetype start = at + kPageShown.size();
        return m_output.mid(start, m_output.indexOf('\n', start) - start).trimmed();
    }

    // Clicks (through `click`) while `page` is up, until the program reports
    // the page after it; false when another page came or none in time. A
    // click on a button that is not ready yet changes nothing: the person
    // looks again and clicks again.
    bool leavePage(const QByteArray& page, const QByteArray& next, const std::function<void()>& click)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWait && running()) {
            const QByteArray current = currentPage();
            if (current == next)
                return true;
            if (current != page)
                return false;
            click();
            waitForOutput(kPageShown + next, 8000, m_output.size());
        }
        return currentPage() == next;
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    bool started() { return m_process.waitForStarted(30000); }

    // The system asks the program to stop; true when it ended with exit code 0.
    bool stop()
    {
        if (!running())
            return false;
        m_process.terminate();
        if (!m_process.waitForFinished(kWait))
            return false;
        m_output += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // xdotool on the program's display; its standard output.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("XAUTHORITY"), m_server.authority());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(30000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // A visible window of the program whose title is `title`; empty when none.
    QStringList windows(const QString& title) const
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QLatin1Char('^') + title + QLatin1Char('$') })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Where `window` sits on the screen.
    QRect geometry(const QString& window) const
    {
        const QString geometry = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
        const auto value = [&geometry](const char* name) {
            return QRegularExpression(QLatin1String(name) + QStringLiteral("=(\\d+)"))
                .match(geometry)
                .captured(1)
                .toInt();
        };
        return { value("X"), value("Y"), value("WIDTH"), value("HEIGHT") };
    }

    // Where a button sits in `window`: `fromRight` and `fromBottom` pixels
    // from its bottom right corner.
    QPoint corner(const QString& window, int fromRight, int fromBottom) const
    {
        const QRect frame = geometry(window);
        return { frame.x() + frame.width() - fromRight, frame.y() + frame.height() - fromBottom };
    }

    // The window a person sees at that point of the screen: the top-most
    // one there.
    QString windowAt(const QPoint& where) const
    {
        const QString location = xdotool({ QStringLiteral("mousemove"), QString::number(where.x()),
            QString::number(where.y()), QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
        return QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(location).captured(1);
    }

    void clickAt(const QPoint& where) const
    {
        xdotool({ QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    }

    const QByteArray& output() const { return m_output; }
    // The session bus the program was given.
    QString sessionBus() const { return m_bus ? m_bus->address() : QString(); }

    inline static const QByteArray kPageShown = "page shown: vl::view::";

private:
    // Declared in the order they start; they end the other way round.
    QTemporaryDir m_folder;
    XServer m_server;
    std::unique_ptr<SessionBus> m_bus;
    OwnProcess m_process;
    QByteArray m_output;
};

// The demo as ./run.sh lays it out, in a folder of the test's own.
class RealProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : { "Xvfb", "xauth", "xdotool" })
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        // The screen reader's desktop: a session bus, and the accessibility
        // bus it starts on demand.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::locate(
                QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/org.a11y.Bus.service"))
                   .isEmpty())
            GTEST_SKIP() << "dbus-daemon or the accessibility bus is not installed "
                            "(scripts/install-deps.sh installs them)";
        ASSERT_TRUE(m_folder.isValid());
        for (const char* sub :
            { "home", "demo/drive", "demo/documents/Letters", "demo/VelmoraEngine", "config", "cache", "runtime" })
            ASSERT_TRUE(QDir().mkpath(path(sub)));
        QFile::setPermissions(
            path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(write(path("demo/documents/Letters/welcome.txt"), "A first letter to back up.\n"));
        ASSERT_TRUE(write(path("demo/documents/Letters/notes.txt"), "Some notes that change now and then.\n"));
        ASSERT_TRUE(write(
            path("demo/VelmoraEngine/engine.ini"), "home=" + path("demo/documents").toLocal8Bit() + "\nonline=true\n"));

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("HOME"), path("home"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), path("demo"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));
        // A sanitizer build reports the X server's system libraries' own leaks;
        // the tests' list names them (the program has no list of its own).
        if (!m_environment.contains(QStringLiteral("LSAN_OPTIONS")))
            m_environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VL_LSAN_SUPPRESSIONS));
        // The campaign's web engine: as root Chromium runs only without its
        // sandbox, which the program never switches off itself; it deletes
        // some objects through a base of another size, which a sanitizer
        // build would stop for.
        if (!m_environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
            m_environment.insert(
                QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
        const QString asan = m_environment.value(QStringLiteral("ASAN_OPTIONS"));
        m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
            asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("new_delete_type_mismatch=0"));
    }

    QString path(const char* relative) const { return m_folder.filePath(QLatin1String(relative)); }
    QStringList arguments() const { return { QStringLiteral("--datapath=") + path("demo/drive") }; }

    static bool write(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }

    // The copy of `name` on the drive, when it holds exactly what the document holds.
    bool onTheDrive(const char* name) const
    {
        QFile original(path("demo/documents/Letters/") + QLatin1String(name));
        if (!original.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = original.readAll();
        // Copies lie under their originals' whole paths, hidden folders included.
        QDirIterator copies(path("demo/drive"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (copies.hasNext()) {
            QFile copy(copies.next());
            if (QFileInfo(copy).fileName() == QLatin1String(name) && copy.open(QIODevice::ReadOnly)
                && copy.readAll() == bytes)
                return true;
        }
        return false;
    }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
};

TEST_F(RealProgram, WizardWithItsDefaultsBacksUpTheDocumentsAndTheNextStartShowsTheAnnouncedCampaign)
{
    {
        Program first(m_environment, arguments(), true);
        ASSERT_TRUE(first.started()) << first.output().toStdString();
        ASSERT_TRUE(first.waitForOutput("window shown: vl::view::BackupSetupWindow")) << first.output().toStdString();
        ASSERT_TRUE(first.waitForOutput(Program::kPageShown + "WelcomeWidget")) << first.output().toStdString();

        // The wizard's window, and its Next button at its bottom right corner.
        const QString window = first.windows(QStringLiteral("Velmora")).value(0);
        ASSERT_FALSE(window.isEmpty()) << first.output().toStdString();
        const QPoint next = first.corner(window, 56, 20);
        const auto clickNext = [&] { first.clickAt(next); };

        // Welcome page: the licence box is the third stop of the keyboard.
        first.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        first.xdotool({ QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Tab"),
            QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space") });
        // Then Next on each page with its default choices, once it is up.
        ASSERT_TRUE(first.leavePage("WelcomeWidget", "BackupProfileWidget", clickNext)) << first.output().toStdString();
        ASSERT_TRUE(first.leavePage("BackupProfileWidget", "OnlinePanelWidget", clickNext))
            << first.output().toStdString();
        ASSERT_TRUE(first.leavePage("OnlinePanelWidget", "SyncLogWidget", clickNext)) << first.output().toStdString();

        QElapsedTimer clock;
        clock.start();
        while (!(onTheDrive("welcome.txt") && onTheDrive("notes.txt")) && clock.elapsed() < kWait)
            QThread::msleep(200);
        EXPECT_TRUE(onTheDrive("welcome.txt")) << first.output().toStdString();
        EXPECT_TRUE(onTheDrive("notes.txt")) << first.output().toStdString();
        EXPECT_EQ(first.currentPage(), QByteArray("SyncLogWidget")) << first.output().toStdString();

        // The run page lists each document it backed up, as a screen reader
        // reads its table.
        ScreenReader reader(first.sessionBus());
        QStringList cells;
        const auto listed = [&cells](const QString& name) {
            return std::any_of(cells.cbegin(), cells.cend(),
                [&name](const QString& cell) { return cell == name || cell.endsWith(QLatin1Char('/') + name); });
        };
        const QStringList documents{ QStringLiteral("welcome.txt"), QStringLiteral("notes.txt") };
        clock.restart();
        do {
            cells = reader.shownTableCells();
            if (std::all_of(documents.cbegin(), documents.cend(), listed))
                break;
            QThread::msleep(500);
        } while (clock.elapsed() < kWait && first.running());
        for (const QString& document : documents)
            EXPECT_TRUE(listed(document))
                << document.toStdString()
                << " is not among the run page's rows: " << cells.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(first.stop()) << first.output().toStdString();
    }

    // The engine announces a campaign whose page, served here, asks for a
    // second address once it is drawn.
    vl::test::PageServer server(
        QByteArrayLiteral("<html><head><title>Spring offer</title></head>"
                          "<body onload=\"fetch('/drawn')\"><h1>Spring offer</h1></body></html>"));
    ASSERT_TRUE(write(path("demo/VelmoraEngine/engine.ini"),
        "home=" + path("demo/documents").toLocal8Bit() + "\nonline=true\ncampaign=" + server.url().toEncoded() + "\n"));

    // The next start knows the profile: the login window opens, not the wizard.
    // The web engine's graphics driver, unloaded at the end, leaves
    // allocations the leak checker can name no module for: none checked here.
    QProcessEnvironment withCampaign = m_environment;
    withCampaign.insert(QStringLiteral("ASAN_OPTIONS"),
        withCampaign.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    Program second(withCampaign, arguments(), true);
    ASSERT_TRUE(second.started()) << second.output().toStdString();
    ASSERT_TRUE(second.waitForOutput("window shown: vl::view::LoginWindow")) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains("window shown: vl::view::BackupSetupWindow"))
        << second.output().toStdString();

    // The profile has no password: OK, at the login window's bottom right, opens it.
    const QString login = second.windows(QStringLiteral("Velmora")).value(0);
    ASSERT_FALSE(login.isEmpty()) << second.output().toStdString();
    const QPoint ok = second.corner(login, 56, 20);
    QElapsedTimer clock;
    clock.start();
    // Clicked again only while the login window is still under the point: a
    // click after it went would land on whatever the login opened.
    while (!second.waitForOutput("window shown: vl::view::MainWindowBackup", 8000) && clock.elapsed() < kWait
        && second.running()) {
        if (second.windowAt(ok) == login)
            second.clickAt(ok);
    }
    ASSERT_TRUE(second.output().contains("window shown: vl::view::MainWindowBackup")) << second.output().toStdString();

    // The campaign's popup over the main window, its page drawn.
    ASSERT_TRUE(second.waitForOutput("window shown: vl::view::MarketingCampaign")) << second.output().toStdString();
    clock.restart();
    while (!server.requests().contains(QStringLiteral("/drawn")) && clock.elapsed() < kWait && second.running())
        QThread::msleep(200);
    EXPECT_EQ(server.requests().value(0), server.url().path());
    EXPECT_TRUE(server.requests().contains(QStringLiteral("/drawn"))) << second.output().toStdString();
    // Login brings the main window, the run panel of the live backup that
    // the profile's settings start at login, and the popup: the narrowest.
    QStringList shown;
    clock.restart();
    while ((shown = second.windows(QStringLiteral("Velmora"))).size() < 3 && clock.elapsed() < kWait
        && second.running())
        QThread::msleep(200);
    QString where;
    for (const QString& window : shown)
        where += second.xdotool({ QStringLiteral("getwindowgeometry"), window });
    ASSERT_EQ(shown.size(), 3) << where.toStdString() << second.output().toStdString();
    std::sort(shown.begin(), shown.end(), [&second](const QString& a, const QString& b) {
        return second.geometry(a).width() < second.geometry(b).width();
    });
    const QString popup = shown.at(0);
    const QString runPanel = shown.at(1);
    const QString main = shown.at(2);

    // What the person sees on top is the popup, and its OK (bottom right)
    // closes it: a window blocked by it would take no click. Each button is
    // pressed once, and its window must go.
    const QPoint popupOk = second.corner(popup, 56, 42);
    EXPECT_EQ(second.windowAt(popupOk), popup) << where.toStdString();
    const auto closes = [&second](const QString& window, const QPoint& button) {
        second.clickAt(button);
        QElapsedTimer clock;
        clock.start();
        while (
            second.windows(QStringLiteral("Velmora")).contains(window) && clock.elapsed() < kWait && second.running())
            QThread::msleep(200);
        return !second.windows(QStringLiteral("Velmora")).contains(window);
    };
    EXPECT_TRUE(closes(popup, popupOk)) << where.toStdString() << second.output().toStdString();

    // Then the run panel, over the main window. Its button at the bottom
    // right stops the run while it goes and reads OK after it: pressed once
    // the screen reader reads OK there, not Stop, it closes the panel.
    ScreenReader reader(second.sessionBus());
    QStringList buttons;
    clock.restart();
    do {
        buttons = reader.shownButtons();
        if (buttons.contains(QStringLiteral("OK")) && !buttons.contains(QStringLiteral("Stop")))
            break;
        QThread::msleep(500);
    } while (clock.elapsed() < kWait && second.running());
    ASSERT_TRUE(buttons.contains(QStringLiteral("OK")) && !buttons.contains(QStringLiteral("Stop")))
        << "the run panel's button does not read OK; the buttons shown: "
        << buttons.join(QStringLiteral(" | ")).toStdString();
    const QPoint runButton = second.corner(runPanel, 113, 61);
    EXPECT_EQ(second.windowAt(runButton), runPanel) << where.toStdString();
    EXPECT_TRUE(closes(runPanel, runButton)) << where.toStdString() << second.output().toStdString();
    EXPECT_EQ(second.windows(QStringLiteral("Velmora")), QStringList{ main });

    // And it runs on, until the system asks it to stop: the request finds
    // it running, not already on its way out.
    EXPECT_TRUE(second.stop()) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("quit asked by the system")) << second.output().toStdString();
}

} // namespace
