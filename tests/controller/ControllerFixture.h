#pragma once

#include "EngineFixture.h"
#include "FakeWindows.h"
#include "core/DetachedProcess.h"
#include "core/InstallPathSingleton.h"
#include "core/VlApplication.h"
#include "platform/macos/ProcessControl.h"
#include "platform/macos/SystemLocale.h"
#include "vlSyncControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace vl::test {

// A program start the controllers asked for.
struct StartedProgram {
    QString program;
    QStringList arguments;
    QByteArray input; // what the program reads on its standard input
};

// Stand-in engines reset, an engine data folder of the test's own, fake
// windows, and program starts and copy stops recorded instead of done.
class ControllerFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // An earlier test of the same program may have quit, or read another command line.
        vl::core::VlApplication::resetQuitRequest();
        vl::core::VlApplication::commandLine = vl::parser::CommandLineParser();
        vl::core::InstallPathSingleton::setCurrentExecutablePath(QString());
        vlSyncControl_Reset();
        ASSERT_TRUE(folder.isValid());
        vlBackupControl_SetDataFolder(wide(folder.filePath(QStringLiteral("engine"))).c_str());
        // Copies of the program that other tests start must not count as running.
        vlBackupControl_SetMachineProcesses(0);
        windows = installFakeWindows();
        vl::core::DetachedProcess::setStarter([this](const QString& program, const QStringList& arguments,
                                                  const QString&, const QByteArray& input) {
            started.append({ program, arguments, input });
            return true;
        });
        vlmac::setQuitRunningCopiesHandler([this](const std::string& name) {
            quitCopies.append(QString::fromStdString(name));
            return 1;
        });
        vlmac::setSystemLocaleHandler([this] { return locale; });
    }

    void TearDown() override
    {
        flushDeletions();
        vl::core::DetachedProcess::setStarter({});
        vlmac::setQuitRunningCopiesHandler({});
        vlmac::setSystemLocaleHandler({});
        vl::controller::IWindowFactory::setInstance({});
        vlSyncControl_Reset();
        EngineFixture::TearDown();
    }

    // Runs the event loop until `done` holds or `milliseconds` have passed.
    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > milliseconds)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // Returns once what was posted to the event loop before the call has run
    // (queued connections among it): a notice posted now runs after them.
    [[nodiscard]] static bool postedBeforeRan()
    {
        QObject context;
        bool ran = false;
        QMetaObject::invokeMethod(&context, [&ran] { ran = true; }, Qt::QueuedConnection);
        return waitUntil([&ran] { return ran; });
    }

    // A folder of the test holding an engine configuration, as a prepared drive does.
    QString makeDrive(const QString& name, bool withConfiguration) const
    {
        const QString drive = folder.filePath(name);
        QDir().mkpath(drive);
        if (withConfiguration) {
            QDir().mkpath(drive + QStringLiteral("/profiles/Home"));
            QFile account(drive + QStringLiteral("/profiles/Home/account.xml"));
            if (account.open(QIODevice::WriteOnly))
                account.write("<account/>");
        }
        return QDir(drive).canonicalPath();
    }

    static size_t calls(const char* function) { return vlBackupControl_CallCount(function); }

    QTemporaryDir folder;
    QSharedPointer<FakeWindowFactory> windows;
    QList<StartedProgram> started;
    QStringList quitCopies;
    std::string locale = "en_US";
};

} // namespace vl::test
