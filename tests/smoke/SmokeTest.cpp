// Each product line's executable reaches its first window on the stand-in
// engine and quits when a second start asks it to ("--quickstop").

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Line {
    const char* name;
    const char* program;
    const char* firstWindow;
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class Smoke : public ::testing::TestWithParam<Line>
{
protected:
    QProcessEnvironment environment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vl.windows.info=true"));
        return environment;
    }

    // Reads the program's error output until `text` shows or 30 s pass.
    static bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& output)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(text) && clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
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
    ASSERT_TRUE(application.waitForStarted(10000));
    QByteArray output;
    const QByteArray shown = QByteArray("window shown: vl::view::") + line.firstWindow;
    EXPECT_TRUE(waitForOutput(application, shown, output)) << output.toStdString();

    QProcess stopper;
    stopper.setProcessEnvironment(environment());
    stopper.start(QString::fromLocal8Bit(line.program), { QStringLiteral("--quickstop") });
    ASSERT_TRUE(stopper.waitForFinished(30000));
    EXPECT_EQ(stopper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stopper.exitCode(), 0) << stopper.readAllStandardError().toStdString();

    if (!application.waitForFinished(30000))
        application.kill();
    output += application.readAllStandardError();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, Smoke,
    ::testing::Values(Line { "backup", VL_BACKUP_PROGRAM, "BackupSetupWindow" },
        Line { "sync", VL_SYNC_PROGRAM, "LoginWindow" }),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

} // namespace
