// One copy of the program per login: of two copies started at the same moment
// exactly one runs, and the other is told a copy is running.

#include "vlBackup.h"
#include "vlBackupControl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

const wchar_t kProgram[] = L"VelmoraBackup";

// Far above what a busy machine takes: a wait ends as soon as its state is there.
constexpr int kWaitMs = 120000;

bool waitForFile(const QString& path, int milliseconds = kWaitMs)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!QFile::exists(path) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return QFile::exists(path);
}

// A copy of the program, in a process of its own: it starts its engine when
// the "go" file appears, writes the number of copies its engine counts, and
// keeps running until the "end" file appears.
TEST(Instance, DISABLED_CopyStartsWhenToldAndSaysWhatItCounts)
{
    const QString folder = qEnvironmentVariable("VL_INSTANCE_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(waitForFile(folder + QStringLiteral("/go")));
    vlBackupControl_Reset();
    vlAPP_Setup(L"/install", kProgram, 0, nullptr, L"VELMORAONLINE");
    const std::wstring answer = vlAPP_IsProcessRunning(kProgram);
    const auto at = answer.find(L"count=\"");
    ASSERT_NE(at, std::wstring::npos);
    QFile result(folder + QStringLiteral("/count-") + QString::number(::getpid()));
    ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    result.write(QString::fromStdWString(answer.substr(at + 7, 1)).toLatin1());
    result.close();
    ASSERT_TRUE(waitForFile(folder + QStringLiteral("/end")));
    vlAPP_TearDown();
}

// Of two copies started at the same moment exactly one runs: with the lock in
// the data folder, and in the runtime folder where the data folder cannot
// keep it.
TEST(Instance, OfTwoCopiesStartedAtOnceExactlyOneRuns)
{
    for (const bool dataUsable : { true, false }) {
        SCOPED_TRACE(dataUsable ? "data folder" : "runtime folder");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        // Not even root makes a file where a folder stands.
        if (!dataUsable)
            ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("data/VelmoraBackup.lock"))));
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VL_INSTANCE_FOLDER"), folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));

        QProcess copies[2];
        for (QProcess& copy : copies) {
            copy.setProcessEnvironment(environment);
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                { QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=Instance.DISABLED_CopyStartsWhenToldAndSaysWhatItCounts") });
            ASSERT_TRUE(copy.waitForStarted(kWaitMs));
        }
        QFile(folder.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);

        QStringList counts;
        const QDeadlineTimer deadline(kWaitMs);
        while (counts.size() < 2 && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            counts.clear();
            for (const QString& name : QDir(folder.path()).entryList({ QStringLiteral("count-*") }, QDir::Files)) {
                QFile file(folder.filePath(name));
                if (file.open(QIODevice::ReadOnly) && file.size() > 0)
                    counts << QString::fromLatin1(file.readAll());
            }
        }
        QFile(folder.filePath(QStringLiteral("end"))).open(QIODevice::WriteOnly);
        for (QProcess& copy : copies) {
            EXPECT_TRUE(copy.waitForFinished(kWaitMs)) << copy.readAll().toStdString();
            EXPECT_EQ(copy.exitCode(), 0) << copy.readAll().toStdString();
        }
        counts.sort();
        // The first to take the lock runs alone; the other sees it.
        EXPECT_EQ(counts, (QStringList{ QStringLiteral("1"), QStringLiteral("2") }));
        EXPECT_EQ(QFileInfo(runtime + QStringLiteral("/VelmoraBackup.lock")).isFile(), !dataUsable);
    }
}

// Where no lock can be taken at all, the engine says so instead of a count
// that would let a second copy run on the same data.
TEST(Instance, NoLockAnywhereIsAnErrorNotOneCopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    const QString data = folder.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/VelmoraBackup.lock")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/VelmoraBackup.lock")));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());

    vlBackupControl_Reset();
    vlAPP_Setup(L"/install", kProgram, 0, nullptr, L"VELMORAONLINE");
    const std::wstring answer = vlAPP_IsProcessRunning(kProgram);
    vlAPP_TearDown();
    vlBackupControl_Reset();
    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_RUNTIME_DIR", savedRuntime);
    restore("XDG_DATA_HOME", savedData);

    EXPECT_EQ(answer.rfind(L"<error", 0), 0u) << QString::fromStdWString(answer).toStdString();
    EXPECT_EQ(answer.find(L"count="), std::wstring::npos);
}

} // namespace
