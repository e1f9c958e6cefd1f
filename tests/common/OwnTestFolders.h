#pragma once

#include <QTemporaryDir>

#include <memory>

namespace vl::test {

// A test program's own home, data and runtime folders for as long as it runs:
// the engine backs up the person's home, and the program keeps its
// single-copy lock in the data or runtime folder, so a test neither walks the
// tester's home, waits for or stops the person's copy, nor leaves a runtime
// folder of Qt's making behind in the temporary folder.
class OwnTestFolders
{
public:
    OwnTestFolders()
        : m_home(std::make_unique<QTemporaryDir>())
        , m_runtime(std::make_unique<QTemporaryDir>())
    {
        if (m_home->isValid())
            qputenv("HOME", m_home->path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        if (m_runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

} // namespace vl::test
