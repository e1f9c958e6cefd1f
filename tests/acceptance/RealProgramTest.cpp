// The real executable on a real (virtual) X display: the first start shows
// the setup wizard, and the system's stop request (SIGTERM) ends it cleanly.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Reads the error output until `text` shows, the program ends or `milliseconds` pass.
bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& output, int milliseconds = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text) && clock.elapsed() < milliseconds && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        output += process.readAllStandardError();
    }
    output += process.readAllStandardError();
    return output.contains(text);
}

TEST(RealProgram, FirstStartShowsTheSetupWizardAndQuitsCleanlyOnSigterm)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* sub : { "home", "xdg/data", "xdg/config", "xdg/cache", "runtime", "drive" })
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QLatin1String(sub))));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("xdg/data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("xdg/config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("xdg/cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));
    environment.remove(QStringLiteral("DISPLAY"));
    // A sanitizer build reports the X server's system libraries' own leaks;
    // the tests' list names them (the program has no list of its own).
    if (!environment.contains(QStringLiteral("LSAN_OPTIONS")))
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VL_LSAN_SUPPRESSIONS));

    // The shell tells its process number, then becomes the program: the stop
    // request goes to the program, not to xvfb-run.
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(xvfb,
        { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral("sh"),
            QStringLiteral("-c"), QStringLiteral("echo \"pid=$$\" >&2; exec \"$0\" \"$@\""),
            QStringLiteral(VL_BACKUP_PROGRAM), QStringLiteral("--datapath=") + folder.filePath(QStringLiteral("drive")) });
    ASSERT_TRUE(application.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(waitForOutput(application, "pid=", output)) << output.toStdString();
    waitForOutput(application, "\n", output, 5000);
    const int at = output.indexOf("pid=");
    const qint64 pid = output.mid(at + 4, output.indexOf('\n', at) - at - 4).trimmed().toLongLong();
    ASSERT_GT(pid, 0) << output.toStdString();

    const bool wizard = waitForOutput(application, "window shown: vl::view::BackupSetupWindow", output);
    EXPECT_TRUE(wizard) << output.toStdString();

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    const bool ended = application.waitForFinished(60000);
    if (!ended) {
        ::kill(pid_t(pid), SIGKILL);
        application.waitForFinished(10000);
    }
    output += application.readAllStandardError();
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    // xvfb-run hands the program's exit code on.
    EXPECT_EQ(application.exitCode(), 0) << output.toStdString();
}

} // namespace
