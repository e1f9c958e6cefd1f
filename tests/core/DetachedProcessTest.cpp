// Programs started detached: the secret handed over on standard input
// arrives whole, and a program that cannot start is reported.

#include "core/DetachedProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using vl::core::DetachedProcess;

namespace {

QByteArray waitForFile(const QString& path)
{
    // The program runs detached: its result file is complete once renamed into place.
    const QDeadlineTimer deadline(120000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

} // namespace

TEST(DetachedProcess, InputReachesTheProgramWholeAndNotItsArguments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray secret("my--reset1 \"=\xc3\xa9\n second line");
    // The program writes what it read and its arguments, then moves the file into place.
    const QString script = QStringLiteral("cat > got.tmp; printf '%s|' \"$@\" > args.tmp; mv args.tmp args; "
                                          "mv got.tmp got");
    ASSERT_TRUE(DetachedProcess::start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script,
        QStringLiteral("sh"), QStringLiteral("--pwd-stdin") }, folder.path(), secret));
    EXPECT_EQ(waitForFile(folder.filePath(QStringLiteral("got"))), secret);
    EXPECT_EQ(waitForFile(folder.filePath(QStringLiteral("args"))), QByteArray("--pwd-stdin|"));
}

TEST(DetachedProcess, ProgramThatCannotStartIsReported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(DetachedProcess::start(folder.filePath(QStringLiteral("missing")), {}, folder.path(), "secret"));
    EXPECT_FALSE(DetachedProcess::start(QStringLiteral("/bin/sh"), {}, folder.filePath(QStringLiteral("no folder")),
        "secret"));
}
