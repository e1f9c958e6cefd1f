#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

// Process-wide switches: nothing is written to log files while wantLogging is
// false; dumpLogs also prints every entry to standard output.
ARKELIO_API extern std::atomic<bool> wantLogging;
ARKELIO_API extern std::atomic<bool> dumpLogs;

void OutputToConsole(const std::string& text);

namespace Solvik {

enum LogLevel { logERROR = 0, logWARNING = 1, logINFO = 2, logDEBUG = 3 };

// The sink interface: writes one formatted entry.
class LogBase
{
public:
    virtual ~LogBase() = default;
    virtual void log(const std::string& entry) = 0;
    virtual bool AddDate() { return true; }
};

// Formats entries (date, thread, text) and hands them to its sink; entries
// made before a sink exists are kept and written when the file is set.
class Logger
{
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(const std::string& text, int level);
    void SetFilename(const std::string& fileName, const std::string& title, bool flag);
    static int ReportingLevel() { return 2; }

    // The formatted entry for `text` (no trailing separator line).
    std::string Format(const std::string& text) const;

    // Entries kept before a sink exists stay within this many bytes; the
    // oldest are dropped first.
    static constexpr std::size_t PendingLimit = 256 * 1024;
    std::size_t PendingSize();

private:
    std::string FormatEntry(const std::string& text, bool dated) const;
    void WriteToSink(const std::string& text); // with mutex held

    std::mutex mutex; // the sink and the pending text, between logging threads
    std::unique_ptr<LogBase> sink;
    std::string pending;
};

namespace Logging {
Logger& Instance();
} // namespace Logging

// Collects one entry; on destruction, sends it to Logging::Instance() when its
// level is at least the reporting level.
class LogComposer
{
public:
    LogComposer() = default;
    ~LogComposer();
    LogComposer(const LogComposer&) = delete;
    LogComposer& operator=(const LogComposer&) = delete;

    std::ostringstream& log(LogLevel level)
    {
        this->level = level;
        return stream;
    }

private:
    std::ostringstream stream;
    LogLevel level = logERROR;
};

namespace TimeDate {
// The current UTC time in asctime's 24-character form, without the newline.
std::string GetCurrentTimeDateFormatted();
} // namespace TimeDate

} // namespace Solvik
