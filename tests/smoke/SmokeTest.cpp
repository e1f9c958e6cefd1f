// Each product line's executable reaches its first window on the stand-in
// engine and quits when a second start of the same login asks it to
// ("--quickstop"). Every copy runs in a login of the test's own.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// Far above what a busy machine takes: a wait ends as soon as its state is there.
constexpr int kWaitMs = 120000;

struct Line {
    const char* name;
    const char* program;
    const char* firstWindow;
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class Smoke : public ::testing::TestWithParam<Line>
{
protected:
    // A login of the test's own: its home, runtime and data folders, so that
    // nothing here meets a copy a person runs on this machine.
    QProcessEnvironment environment(const QString& login = QStringLiteral("a")) const
    {
        const QString root = folder.filePath(login);
        for (const char* sub : { "home", "runtime", "data" })
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        // A runtime folder others may enter is refused, and a folder of
        // Qt's own would be made in the temporary folder instead.
        QFile::setPermissions(root + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));
        // A sanitizer build reports the system libraries' own leaks (fontconfig
        // with some cache folders); the tests' list names them.
        if (!environment.contains(QStringLiteral("LSAN_OPTIONS")))
            environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VL_LSAN_SUPPRESSIONS));
        return environment;
    }

    // Starts the line's program for `login` on a drive of its own and waits for its first window.
    bool startCopy(QProcess& application, const QString& login, const QStringList& more = {})
    {
        const QString drive = folder.filePath(login + QStringLiteral("/drive"));
        QDir().mkpath(drive);
        application.setProcessEnvironment(environment(login));
        application.setReadChannel(QProcess::StandardError);
        application.start(
            QString::fromLocal8Bit(GetParam().program), QStringList{ QStringLiteral("--datapath=") + drive } + more);
        if (!application.waitForStarted(kWaitMs))
            return false;
        QByteArray output;
        const bool shown
            = waitForOutput(application, QByteArray("window shown: vl::view::") + GetParam().firstWindow, output);
        EXPECT_TRUE(shown) << login.toStdString() << ": " << output.toStdString();
        return shown;
    }

    // Runs the line's program with `argument` for `login` to its end; its exit code.
    int runCommand(const QString& login, const QString& argument)
    {
        QProcess command;
        command.setProcessEnvironment(environment(login));
        command.start(QString::fromLocal8Bit(GetParam().program), { argument });
        EXPECT_TRUE(command.waitForFinished(kWaitMs));
        EXPECT_EQ(command.exitStatus(), QProcess::NormalExit);
        return command.exitCode();
    }

    static void stopCopy(QProcess& application)
    {
        application.kill();
        application.waitForFinished(kWaitMs);
    }

    // Reads the program's error output until `text` shows, the program ends or the wait runs out.
    static bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& output)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(text) && clock.elapsed() < kWaitMs && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            output += process.readAllStandardError();
        }
        output += process.readAllStandardError();
        return output.contains(text);
    }

    QTemporaryDir folder;
};

TEST_P(Smoke, ReachesItsFirstWindowAndQuitsOnTheCommandLine)
{
    const Line& line = GetParam();
    ASSERT_TRUE(folder.isValid());
    const QString drive = folder.filePath(QStringLiteral("drive"));
    ASSERT_TRUE(QDir().mkpath(drive));

    QProcess application;
    application.setProcessEnvironment(environment());
    application.setReadChannel(QProcess::StandardError);
    application.start(QString::fromLocal8Bit(line.program), { QStringLiteral("--datapath=") + drive });
    ASSERT_TRUE(application.waitForStarted(kWaitMs));
    QByteArray output;
    const QByteArray shown = QByteArray("window shown: vl::view::") + line.firstWindow;
    EXPECT_TRUE(waitForOutput(application, shown, output)) << output.toStdString();

    QProcess stopper;
    stopper.setProcessEnvironment(environment());
    stopper.start(QString::fromLocal8Bit(line.program), { QStringLiteral("--quickstop") });
    ASSERT_TRUE(stopper.waitForFinished(kWaitMs));
    EXPECT_EQ(stopper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stopper.exitCode(), 0) << stopper.readAllStandardError().toStdString();

    if (!application.waitForFinished(kWaitMs))
        application.kill();
    output += application.readAllStandardError();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0) << output.toStdString();
}

// Two logins of one user on one machine: a stop reaches the copy of its own
// login only, and a stop where no copy runs reaches nobody.
TEST_P(Smoke, StopEndsOnlyTheCopyOfItsOwnLogin)
{
    ASSERT_TRUE(folder.isValid());
    QProcess first;
    QProcess second;
    const auto cleanUp = qScopeGuard([&] {
        stopCopy(first);
        stopCopy(second);
    });
    ASSERT_TRUE(startCopy(first, QStringLiteral("a")));
    ASSERT_TRUE(startCopy(second, QStringLiteral("b")));

    EXPECT_EQ(runCommand(QStringLiteral("c"), QStringLiteral("--stop")), 0);
    EXPECT_EQ(runCommand(QStringLiteral("b"), QStringLiteral("--stop")), 0);
    EXPECT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(first.waitForFinished(2000)) << "the other login's copy was stopped";
    EXPECT_EQ(first.state(), QProcess::Running);
}

// "--pwd-stdin" from a pipe that stays open and silent: the window still comes.
TEST_P(Smoke, PasswordInputThatNeverEndsDoesNotHoldTheWindowBack)
{
    ASSERT_TRUE(folder.isValid());
    QProcess application;
    const auto cleanUp = qScopeGuard([&] { stopCopy(application); });
    EXPECT_TRUE(startCopy(application, QStringLiteral("a"), { QStringLiteral("--pwd-stdin") }));
}

INSTANTIATE_TEST_SUITE_P(Lines, Smoke,
    ::testing::Values(
        Line{ "backup", VL_BACKUP_PROGRAM, "BackupSetupWindow" }, Line{ "sync", VL_SYNC_PROGRAM, "LoginWindow" }),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

} // namespace
