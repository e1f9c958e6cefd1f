/*
 * Plays the service's end of two named pipes from one thread. Run loops over three sources: flags
 * set by signals, command lines left in a file in the data folder, and request frames on the
 * control pipe. ReadRequests cuts the bytes into frames, which HandleRequest journals and answers;
 * answers and the frames built by RunCommand share SendBytes, which writes to the log pipe.
 * Nothing is sent until a first SIGUSR2 has come, and Start must succeed before Run, since it
 * opens the control pipe.
 */
#include "StandInService.h"

#include "ArkelioModel/Framework/CMemoryFile.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/Configuration.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ArkelioNative;

// Static, because a signal handler is given no object; the handler only sets these, and the loop
// does the work later.
volatile std::sig_atomic_t StandInService::terminate = 0;
volatile std::sig_atomic_t StandInService::openLogPipe = 0;

namespace {

void OnSignal(int signal)
{
    if (signal == SIGTERM)
        StandInService::terminate = 1;
    else if (signal == SIGUSR2)
        StandInService::openLogPipe = 1;
}

// Two digits make a byte, and an odd last digit is dropped: "0c0" gives the one byte 0x0c. A pair
// that doesn't begin with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

StandInService::StandInService(std::string dataFolder, std::string pipesFolder)
    : dataFolder(std::move(dataFolder))
    , pipesFolder(std::move(pipesFolder))
{ }

// With recreate, a pipe left by an earlier run is replaced. Without it the same pipe is opened
// afresh, so a writer can still find it by its path; mkfifo then fails because it exists, which is
// harmless.
void StandInService::OpenControlPipe(bool recreate)
{
    const std::string path = pipesFolder + "/arkelioctrlpipe";
    if (controlFd >= 0)
        ::close(controlFd);
    if (recreate)
        ::unlink(path.c_str());
    ::mkfifo(path.c_str(), 0600);
    // O_NONBLOCK lets the open return though no writer is there yet, and lets ReadRequests read
    // until the pipe is empty without hanging.
    controlFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
}

bool StandInService::Start()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    // A write to a pipe whose reader has gone then fails with an error that SendBytes handles,
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    OpenControlPipe(true);
    if (controlFd < 0)
        return false;
    // The pid file tells the library the control pipe is ready.
    const std::string temporary = File("arkelio.pid.tmp");
    {
        std::ofstream pid(temporary, std::ios::trunc);
        pid << ::getpid() << '\n';
    }
    // Renamed into place, so whoever waits for the pid file never reads a half-written one.
    return std::rename(temporary.c_str(), File("arkelio.pid").c_str()) == 0;
}

int StandInService::Run()
{
    int exitCode = -1;
    while (!terminate && exitCode < 0) {
        TakeLogSignal();
        RunCommands();
        // The 20 ms limit bounds how long a command file or a signal flag waits while the pipe is
        // quiet.
        pollfd entry{ controlFd, POLLIN, 0 };
        if (::poll(&entry, 1, 20) > 0) {
            // POLLIN is tested first: a writer may send and leave at once, and its bytes must be
            // read before the pipe is reopened. Without reopening, the hang-up would stay set and
            // poll would return at once each time round.
            if (entry.revents & POLLIN)
                ReadRequests();
            else if (entry.revents & POLLHUP)
                OpenControlPipe(false); // the writer left; wait for the next one
        }
    }
    if (terminate) {
        ::unlink(File("arkelio.pid").c_str());
        return 0;
    }
    return exitCode;
}

void StandInService::ReadRequests()
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(controlFd, buffer, sizeof buffer);
        if (n > 0) {
            incoming.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            OpenControlPipe(false);
        break;
    }
    // A read may end inside a frame or hold several, so whole frames are taken from the front and
    // a partial one stays in incoming for the next call.
    while (incoming.size() >= PipeMessageHeaderSize) {
        PipeMessage header;
        std::memcpy(&header, incoming.data(), sizeof header);
        // After a length out of range the start of the next frame can't be found, so everything
        // buffered is dropped.
        if (header.length < PipeMessageHeaderSize || header.length > PipeMessageMaxLength) {
            incoming.clear();
            return;
        }
        if (incoming.size() < header.length)
            return;
        // The frame points into incoming, so nothing may change that buffer until HandleRequest
        // returns.
        HandleRequest(reinterpret_cast<const PipeMessage*>(incoming.data()), header.length);
        incoming.erase(0, header.length);
    }
}

void StandInService::HandleRequest(const PipeMessage* frame, std::uint32_t length)
{
    std::ostringstream line;
    line << frame->type << ' ' << static_cast<int>(frame->sequenceId);
    const bool hasWord = length == 16;
    const bool hasPath = length >= 1052;
    if (hasWord)
        line << ' ' << FrameWord(frame, PipeMessageHeaderSize);
    if (hasPath)
        line << ' ' << FrameText(frame, PipeMessageHeaderSize, PathTextSize);
    if (frame->type == RequestApplyConfiguration)
        line << ' ' << FrameWord(frame, PipeMessageHeaderSize + PathTextSize);
    // Journalled before the mute check, so a request that gets no answer still leaves its line.
    Journal(line.str());
    if (muted)
        return;
    switch (frame->type) {
    case RequestQueryBackupState:
    case RequestResumeBackup:
    case RequestPauseBackup: {
        // Resume and pause set the state first and then share the query's answer, so the reply
        // shows the new state.
        if (frame->type != RequestQueryBackupState)
            running = frame->type == RequestResumeBackup;
        PipeMessageBackupRunning on;
        PipeMessageBackupStopped off;
        if (running)
            Answer(&on, on.length);
        else
            Answer(&off, off.length);
        break;
    }
    case RequestCommand: {
        const std::uint32_t command = FrameWord(frame, PipeMessageHeaderSize);
        if (command == CommandSendProgress) {
            PipeMessageProgress progress;
            progress.progress.numFilesBackedUp = 10;
            progress.progress.numFilesTotal = 25;
            progress.progress.numBackupCycles = 1;
            Answer(&progress, progress.length);
        } else if (command == CommandSendLocalFolder) {
            PipeMessageFolderReply reply;
            reply.sequenceId = frame->sequenceId;
            SetPipeText(reply.folder, dataFolder);
            Answer(&reply, reply.length);
        }
        break;
    }
    case RequestFileInfo: {
        PipeMessageFileInfoReply reply;
        reply.sequenceId = frame->sequenceId;
        std::memcpy(reply.info.data, reinterpret_cast<const char*>(frame) + PipeMessageHeaderSize, PathTextSize);
        Answer(&reply, reply.length);
        break;
    }
    case RequestBackupCycle: {
        Model::BackupCycle cycle;
        cycle.Status = Completed;
        cycle.StatisticsAtCompletion.numFilesSuccess = FrameWord(frame, PipeMessageHeaderSize);
        QuibFiles::CMemoryFile memory(nullptr, 0);
        BackupCycleSerialize(memory, cycle);
        const std::string xml(memory.GetBuffer(), static_cast<std::size_t>(memory.GetSize()));
        std::free(memory.GetBuffer());
        // The reply starts as zero bytes for its fixed part, with the XML after it; the header is
        // copied over the front last, once the full size is known.
        std::string reply(BackupCycleReplyHeaderSize, '\0');
        reply += xml;
        PipeMessage header{ static_cast<std::uint32_t>(reply.size()), MessageBackupCycleReply, frame->sequenceId };
        std::memcpy(&reply[0], &header, sizeof header);
        Answer(reply.data(), header.length);
        break;
    }
    case RequestApplyConfiguration: {
        // Re-reads the configuration the library names, as the service does.
        Configuration configuration;
        // Truncated for each request, so the file tells of the latest one only: the user name
        // read, or "unreadable" when loading threw. No answer is sent.
        std::ofstream applied(File("standin-applied"), std::ios::trunc);
        try {
            configuration.DeSerialize(FrameText(frame, PipeMessageHeaderSize, PathTextSize));
            applied << "UserName=" << configuration.UserName << '\n';
        } catch (...) {
            applied << "unreadable\n";
        }
        break;
    }
    default: break;
    }
}

void StandInService::Answer(const void* frame, std::uint32_t length)
{
    SendBytes(static_cast<const char*>(frame), length);
}

void StandInService::TakeLogSignal()
{
    if (!openLogPipe)
        return;
    openLogPipe = 0;
    // Stays set after the first signal. Closing the old descriptor makes the next send open the
    // pipe again and so reach the reader that asked.
    logWanted = true;
    if (logFd >= 0)
        ::close(logFd);
    logFd = -1;
}

bool StandInService::SendBytes(const char* bytes, std::size_t length)
{
    // SIGUSR2 may have come while the requests that follow it were read.
    TakeLogSignal();
    if (!logWanted)
        return false;
    // Counted from the start of the call, so time spent waiting for the reader to open its end is
    // part of the 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The library may open its reading end a moment after asking us to write.
    const auto openDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (logFd < 0) {
        const std::string path = pipesFolder + "/arkeliologpipe";
        // Opening a pipe for writing without blocking fails while nobody reads it, hence the
        // retries every 10 ms for up to 2 seconds.
        logFd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (logFd >= 0)
            break;
        if (std::chrono::steady_clock::now() > openDeadline)
            return false;
        ::usleep(10000);
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(logFd, bytes + written, length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        // A full pipe is waited for in steps of up to 100 ms, and written keeps the place, so a
        // long frame may go out in several parts.
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{ logFd, POLLOUT, 0 };
            ::poll(&entry, 1, 100);
            continue;
        }
        // The reader went away: reconnect on the next message.
        ::close(logFd);
        logFd = -1;
        return false;
    }
    return true;
}

void StandInService::RunCommands()
{
    const std::string path = File("standin-commands");
    std::ifstream in(path);
    if (!in)
        return;
    std::string line;
    int exitCode = -1;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // The file is removed before its commands run, so a "crash" or "exit" isn't repeated by the
    // next start on this folder.
    in.close();
    ::unlink(path.c_str());
    for (const std::string& command : lines) {
        if (!RunCommand(command, exitCode))
            break;
    }
    // Ends the process here and not through Run, so the pid file stays, unlike after SIGTERM.
    if (exitCode >= 0)
        std::exit(exitCode);
}

// Returns false only for "exit", which drops the lines after it: "exit 3" followed by "log x" ends
// with code 3 and logs nothing. Unknown words are ignored.
bool StandInService::RunCommand(const std::string& line, int& exitCode)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "raw") {
        std::string hex;
        in >> hex;
        // Sent as given, with no header added or checked, so a script can send malformed or
        // partial frames.
        const std::string bytes = FromHex(hex);
        SendBytes(bytes.data(), bytes.size());
    } else if (word == "log") {
        std::string text;
        std::getline(in >> std::ws, text);
        std::string frame(PipeMessageHeaderSize, '\0');
        frame += text;
        // The closing zero byte is counted in the frame's length.
        frame.push_back('\0');
        PipeMessage header{ static_cast<std::uint32_t>(frame.size()), MessageLogText, NoReplySequenceId };
        std::memcpy(&frame[0], &header, sizeof header);
        SendBytes(frame.data(), frame.size());
    } else if (word == "progress") {
        long count = 0;
        in >> count;
        PipeMessageProgress progress;
        // "progress 3" sends three frames, 1 of 3 up to 3 of 3; without a number none is sent.
        for (long i = 1; i <= count; ++i) {
            progress.progress.numFilesBackedUp = i;
            progress.progress.numFilesTotal = count;
            SendBytes(reinterpret_cast<const char*>(&progress), progress.length);
        }
    } else if (word == "mute" || word == "unmute") {
        // Silences only the answers to requests; "raw", "log" and "progress" still send.
        muted = word == "mute";
    } else if (word == "crash") {
        std::abort();
    } else if (word == "exit") {
        in >> exitCode;
        return false;
    }
    return true;
}

void StandInService::Journal(const std::string& line)
{
    // Opened and closed for each line, so a line is in the file before the request is answered,
    // and survives a "crash".
    std::ofstream journal(File("standin-journal"), std::ios::app);
    journal << line << '\n';
}
