// A backup run that never reached its end (the process was killed) is told
// when its profile is next opened; a run that ended is not.

#include "StandInEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::test::wide;

class InterruptedRun : public vl::test::StandInEngineTest
{
protected:
    void SetUp() override
    {
        StandInEngineTest::SetUp();
        ASSERT_TRUE(m_source.isValid() && m_drive.isValid());
        QFile file(m_source.path() + QStringLiteral("/letter.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a letter");
        file.close();
        vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
        ASSERT_STREQ(vlBackup_CreateProfile(L"Home", L"", L""), L"SUCCESS");
        vlBackup_SetCurrentProfile(L"Home", L"");
        const QString xml = QStringLiteral("<profile><profileinfo><login name=\"Home\"/></profileinfo><options>"
                                           "<syncRules><syncRule type=\"FILE\" location=\"LOCAL\"><targets><target>%1"
                                           "</target></targets><filters/></syncRule></syncRules></options></profile>")
                                .arg(m_source.path());
        ASSERT_STREQ(vlBackup_UpdateCurrentProfile(wide(xml).c_str()), L"<result><status>SUCCESS</status></result>");
        backupEvents();
    }

    // The event that tells of an interrupted run when the profile opens, or nothing.
    std::wstring toldAtOpen()
    {
        vlBackup_LogOffCurrentProfile();
        backupEvents();
        vlBackup_SetCurrentProfile(L"Home", L"");
        for (const auto& event : backupEvents())
            if (typeOf(event) == L"sys_event" && event.find(L"INTERRUPTED") != std::wstring::npos)
                return event;
        return {};
    }

    // The files the engine keeps in its data folder while a run goes on.
    QStringList marks() const
    {
        QStringList found;
        QDirIterator it(QString::fromStdWString(dataFolder()) + QStringLiteral("/runs"), QDir::Files);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // Where the mark of the profile's run stands.
    QString markPath() const
    {
        return QString::fromStdWString(dataFolder()) + QStringLiteral("/runs/Home.running");
    }

    QTemporaryDir m_source;
    QTemporaryDir m_drive;
};

TEST_F(InterruptedRun, RunThatEndedIsNotToldAsInterrupted)
{
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    ASSERT_TRUE(vlBackupControl_WaitForWork(120000));
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_EQ(toldAtOpen(), L"");
}

TEST_F(InterruptedRun, RunKilledBeforeItsEndIsToldAtTheNextOpen)
{
    // A slow run: the process "dies" while it goes on. What a killed process
    // leaves is its mark, kept aside here before the stop removes it.
    vlBackupControl_SetItemDelay(60000);
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    // Left by the run on its own thread, not by the call.
    QElapsedTimer waited;
    waited.start();
    QStringList during = marks();
    while (during.isEmpty() && waited.elapsed() < 120000) {
        QThread::msleep(5);
        during = marks();
    }
    ASSERT_EQ(during.size(), 1);
    QFile mark(during.first());
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    const QByteArray left = mark.readAll();
    mark.close();

    vlBackupControl_Reset();
    vlBackupControl_SetDataFolder(dataFolder().c_str());
    vlBackupControl_SetAppEventDelivery(VLBACKUP_DELIVERY_CALLER_THREAD);
    vlBackupControl_SetTreeFolders(wide(m_source.path()).c_str(), wide(m_drive.path()).c_str());
    ASSERT_TRUE(marks().isEmpty()) << "a stopped run is not an interrupted one";
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(left);
    mark.close();

    const std::wstring told = toldAtOpen();
    EXPECT_NE(told.find(L"<status>INTERRUPTED</status>"), std::wstring::npos) << told;
    // Told again until a run ends.
    EXPECT_NE(toldAtOpen(), L"");
    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    ASSERT_TRUE(vlBackupControl_WaitForWork(120000));
    EXPECT_EQ(toldAtOpen(), L"");
}

// Something other than the engine's mark stands at its place: it is neither
// read as a run left unfinished nor written through, and a backup runs.
enum class AtMark { Pipe, LinkToFile };

class SomethingAtTheMark : public InterruptedRun, public ::testing::WithParamInterface<AtMark>
{
protected:
    void TearDown() override
    {
        if (m_pipe >= 0)
            ::close(m_pipe);
        InterruptedRun::TearDown();
    }

    int m_pipe = -1;
    QTemporaryDir m_elsewhere;
};

TEST_P(SomethingAtTheMark, ProfileOpensAtOnceAndABackupRunsWithoutWritingThroughIt)
{
    ASSERT_TRUE(m_elsewhere.isValid());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(markPath()).path()));
    const QByteArray mark = markPath().toLocal8Bit();
    const QByteArray started = "2020-01-02T03:04:05";
    const QString target = m_elsewhere.path() + QStringLiteral("/kept.txt");
    if (GetParam() == AtMark::Pipe) {
        ASSERT_EQ(::mkfifo(mark.constData(), 0600), 0);
        // A writer holds the pipe with a date in it, padded past a reader's
        // buffer, so that an engine that opens it reads the date instead of
        // waiting for ever.
        m_pipe = ::open(mark.constData(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(m_pipe, 0);
        const QByteArray held = started + QByteArray(40000, ' ');
        ASSERT_EQ(::write(m_pipe, held.constData(), size_t(held.size())), held.size());
    } else {
        write(target, started);
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), mark.constData()), 0);
    }

    EXPECT_EQ(toldAtOpen(), L"") << "only the engine's own mark tells of a run left unfinished";

    ASSERT_STREQ(vlBackup_StartSync(L"sync"), L"<result><status>SUCCESS</status></result>");
    const std::vector<std::wstring> events = eventsUntil(L"sync_end");
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find(L"<status>COMPLETE</status>"), std::wstring::npos) << events.back();
    ASSERT_TRUE(vlBackupControl_WaitForWork(120000));
    struct stat info {
    };
    EXPECT_NE(::lstat(mark.constData(), &info), 0) << "the run's end leaves no mark";
    if (GetParam() == AtMark::LinkToFile) {
        EXPECT_EQ(read(target), started) << "the file the link led to is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SomethingAtTheMark, ::testing::Values(AtMark::Pipe, AtMark::LinkToFile),
    [](const ::testing::TestParamInfo<AtMark>& info) {
        return info.param == AtMark::Pipe ? std::string("Pipe") : std::string("LinkToFile");
    });

} // namespace
