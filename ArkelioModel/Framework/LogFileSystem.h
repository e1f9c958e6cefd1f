#pragma once

#include "ArkelioModel/Framework/Logger.h"

#include <fstream>
#include <pthread.h>
#include <string>

// The log sink: appends each entry to a file (opened and closed per entry) and
// rotates the file to ".old" and ".old2" when it grows past 10 MiB.
class LogFileSystem : public Solvik::LogBase
{
public:
    static constexpr long long RotateSize = 0xA00000; // 10 MiB

    explicit LogFileSystem(const std::string& fileName);
    ~LogFileSystem() override;

    void log(const std::string& entry) override;
    bool Open();
    void Close();
    void CheckRotate();

private:
    std::ofstream file;
    std::string fileName;
    pthread_mutex_t mutex;
    // The monitor log and the library's main log append to the same file:
    // every sink writes and rotates under this one lock.
    static pthread_mutex_t& FileMutex();
    unsigned int writeCounter = 0; // unsigned: wraps instead of overflowing
};
