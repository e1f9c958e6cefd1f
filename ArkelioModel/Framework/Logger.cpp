/*
 * Turns messages into log entries and passes them to a file sink, or holds them in memory until
 * SetFilename creates one. LogComposer feeds the process-wide Logger when it is destroyed. One
 * mutex guards the sink and the pending text.
 */
#include "ArkelioModel/Framework/Logger.h"

#include "ArkelioModel/Framework/LogFileSystem.h"
#include "ArkelioModel/Framework/Strings.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <sys/time.h>

std::atomic<bool> wantLogging{true};
std::atomic<bool> dumpLogs{false};

void OutputToConsole(const std::string& text)
{
    std::cout << text << std::flush;
}

namespace Solvik {

Logger::Logger() = default;
Logger::~Logger() = default;

std::string Logger::Format(const std::string& text) const
{
    return FormatEntry(text, sink && sink->AddDate());
}

std::string Logger::FormatEntry(const std::string& text, bool dated) const
{
    std::string entry;
    if (dated)
        entry = TimeDate::GetCurrentTimeDateFormatted() + " - ";
    char thread[64];
    std::snprintf(thread, sizeof thread, "Thread=%p: ", reinterpret_cast<void*>(pthread_self()));
    // Logger::log looks for the text "Thread=" to find where an entry starts, so the two must
    // change together.
    entry += thread;
    if (dated)
        entry += '\t';
    entry += text;
    entry += '\n';
    return entry;
}

void Logger::log(const std::string& raw, int)
{
    // Whatever a caller passes, passwords and tokens never reach a log line.
    const std::string text = Strings::MaskSecrets(raw);
    std::lock_guard<std::mutex> lock(mutex);
    if (sink) {
        WriteToSink(text);
        return;
    }
    pending += FormatEntry(text, false);
    if (pending.size() > PendingLimit) {
        // Keep the newest entries, cut at an entry's start.
        std::size_t cut = pending.size() - PendingLimit / 2;
        const std::size_t next = pending.find("Thread=", cut);
        cut = next == std::string::npos ? pending.size() : next;
        pending.erase(0, cut);
    }
}

void Logger::WriteToSink(const std::string& text)
{
    // The caller already holds the mutex, which is not recursive, so calling log from here would
    // deadlock.
    sink->log(FormatEntry(text, sink->AddDate()));
    if (dumpLogs)
        OutputToConsole(TimeDate::GetCurrentTimeDateFormatted() + ": " + text + "\n");
}

void Logger::SetFilename(const std::string& fileName, const std::string& title, bool)
{
    std::lock_guard<std::mutex> lock(mutex);
    sink = std::make_unique<LogFileSystem>(fileName);
    if (!pending.empty()) {
        // The kept entries go out ahead of the title as one block, under a single new date and
        // thread prefix; their own prefixes carry no date.
        std::string earlier;
        earlier.swap(pending);
        WriteToSink(earlier);
    }
    if (!title.empty())
        WriteToSink(title);
}

std::size_t Logger::PendingSize()
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

Logger& Logging::Instance()
{
    // The object is never deleted, so destructors that run at process exit can still log.
    static Logger* instance = new Logger; // kept for the life of the process
    return *instance;
}

LogComposer::~LogComposer()
{
    if (level >= Logger::ReportingLevel())
        Logging::Instance().log(stream.str(), 2);
}

std::string TimeDate::GetCurrentTimeDateFormatted()
{
    timeval now;
    gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    tm utc;
    gmtime_r(&seconds, &utc);
    char text[64];
    if (!asctime_r(&utc, text))
        return std::string();
    std::string formatted(text);
    // asctime_r ends its text with a newline, which would split the entry after the date.
    if (!formatted.empty() && formatted.back() == '\n')
        formatted.pop_back();
    return formatted;
}

} // namespace Solvik
