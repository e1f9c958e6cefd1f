/*
 * Appends log entries to a file that is open only during each write, so rotation can rename it
 * between writes. log takes the sink's own lock first and the shared file lock second, then writes
 * and calls CheckRotate.
 */
#include "ArkelioModel/Framework/LogFileSystem.h"

#include "ArkelioModel/Framework/CriticalSection.h"
#include "ArkelioModel/Framework/FileNames.h"

#include <cstdio>

LogFileSystem::LogFileSystem(const std::string& name)
{
    // The switch is read once here: a sink made while logging is off has no name and stays silent
    // even if logging is turned on later.
    if (wantLogging)
        fileName = name;
    InitializeCriticalSection(&mutex);
}

LogFileSystem::~LogFileSystem()
{
    pthread_mutex_destroy(&mutex);
}

bool LogFileSystem::Open()
{
    if (fileName.empty())
        return false;
    file.open(fileName, std::ios::out | std::ios::app | std::ios::binary);
    return file.is_open();
}

void LogFileSystem::Close()
{
    if (file.is_open())
        file.close();
    file.clear();
}

pthread_mutex_t& LogFileSystem::FileMutex()
{
    static pthread_mutex_t shared;
    static const bool initialized = (InitializeCriticalSection(&shared), true);
    (void)initialized;
    return shared;
}

void LogFileSystem::log(const std::string& entry)
{
    if (!wantLogging || fileName.empty())
        return;
    Solvik::CriticalSectionLock lock(&mutex);
    Solvik::CriticalSectionLock fileLock(&FileMutex());
    if (Open()) {
        file << entry << '\n';
        Close();
    }
    CheckRotate();
}

void LogFileSystem::CheckRotate()
{
    // The size is checked on writes 1, 101, 201 and so on.
    if (writeCounter++ % 100 != 0)
        return;
    if (Solvik::FileUtils::GetFileSize(fileName) > RotateSize) {
        // The oldest file goes first, so that each rename finds its target name free.
        std::remove((fileName + ".old2").c_str());
        std::rename((fileName + ".old").c_str(), (fileName + ".old2").c_str());
        std::rename(fileName.c_str(), (fileName + ".old").c_str());
    }
}
