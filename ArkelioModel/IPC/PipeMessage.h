#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// The frames exchanged with the online-backup service over its two FIFOs. Both
// ends run on one machine, so words are in the machine's byte order. The
// records are packed to 4 bytes so that their sizes are the wire sizes.
#pragma pack(push, 4)

namespace ArkelioNative {

constexpr std::uint32_t NoReplySequenceId = 0xFFFFFFFFu;
constexpr std::uint32_t PipeMessageHeaderSize = 12;
constexpr std::uint32_t PipeMessageMaxLength = 10000000;

enum PipeMessageType : std::uint32_t {
    MessageComposite = 99,
    MessageLogText = 100,
    RequestRestartBackup = 103,
    RequestResumeBackup = 104,
    RequestPauseBackup = 105,
    MessageProgress = 106,
    MessageOpenPage = 108,
    MessageBackupRunning = 109,
    MessageBackupStopped = 110,
    RequestQueryBackupState = 111,
    MessageStatusLine = 112,
    MessageLineProgress = 113,
    RequestSetLogMode = 114,
    RequestApplyConfiguration = 115,
    MessageActiveStatus = 118,
    RequestCommand = 119,
    RequestFileInfo = 120,
    MessageFileInfoReply = 121,
    RequestLowerPriority = 122,
    RequestLowerExtensionPriority = 123,
    RequestBackupCycle = 124,
    MessageBackupCycleReply = 125,
    RequestDoUploadNow = 126,
    RequestRestartDiskCrawling = 127,
    MessageResourceText = 128,
    MessageRunningState = 129,
    MessageFolderReply = 130,
    MessageUserAuthError = 131,
};

// Commands of request 119.
enum PipeCommand : std::uint32_t { CommandSendProgress = 1, CommandSendLocalFolder = 3, CommandRefreshOnlineUsage = 4 };

// Log modes of request 114; values other than 0 belong to the service.
enum ArkelioServiceLogMode : std::uint32_t { ArkelioServiceLogModeNormal = 0 };

constexpr std::size_t PathTextSize = 1040;
constexpr std::size_t LineTextSize = 1000;

// The service's progress record (message 106), kept whole by the library.
struct ProgressInfo {
    std::int64_t numFilesBackedUp;
    std::int64_t numFilesTotal;
    unsigned char otherValues[88];
    std::uint32_t numBackupCycles;
};
static_assert(sizeof(ProgressInfo) == 108);

// Facts about one file, filled by the service and copied unchanged.
struct CrawlerFileInfo {
    unsigned char data[1096];
};
static_assert(sizeof(CrawlerFileInfo) == 1096);

// The 12-byte header every frame starts with.
struct PipeMessage {
    std::uint32_t length;
    std::uint32_t type;
    std::uint32_t sequenceId;
};
static_assert(sizeof(PipeMessage) == 12);

// Copies `text` into a fixed text field, cut to leave room for the terminator.
template <std::size_t N> void SetPipeText(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// A request or message record: the header filled in at construction.
template <std::uint32_t Type, class Payload> struct PipeFrame : PipeMessage, Payload {
    PipeFrame()
        : PipeMessage{ sizeof(PipeFrame), Type, NoReplySequenceId }
        , Payload{}
    { }
};

struct NoPayload {
};
struct WordPayload {
    std::uint32_t word;
};
struct PathPayload {
    char path[PathTextSize];
};
struct ApplyConfigurationPayload {
    char path[PathTextSize];
    std::uint32_t flag;
};
struct ProgressPayload {
    ProgressInfo progress;
};
struct OpenPagePayload {
    char page[PathTextSize];
    char parameters[10000];
    std::uint32_t flag;
};
struct StatusLinePayload {
    char line[LineTextSize];
    char detail[200];
    std::uint32_t status;
    std::uint32_t replace;
};
struct LineProgressPayload {
    char line[LineTextSize];
    float progress;
};
struct FileInfoPayload {
    CrawlerFileInfo info;
};
struct ResourceTextPayload {
    char text[LineTextSize];
    std::uint32_t resourceId;
};
struct FolderPayload {
    char folder[LineTextSize];
};

// PipeFrame<> inherits from an empty base for payload-less frames, which the
// packed layout keeps at 12 bytes.
using PipeMessageRestartBackup = PipeFrame<RequestRestartBackup, WordPayload>;
using PipeMessageResumeBackup = PipeFrame<RequestResumeBackup, NoPayload>;
using PipeMessagePauseBackup = PipeFrame<RequestPauseBackup, NoPayload>;
using PipeMessageQueryBackupState = PipeFrame<RequestQueryBackupState, NoPayload>;
using PipeMessageSetLogMode = PipeFrame<RequestSetLogMode, WordPayload>;
using PipeMessageApplyConfiguration = PipeFrame<RequestApplyConfiguration, ApplyConfigurationPayload>;
using PipeMessageCommand = PipeFrame<RequestCommand, WordPayload>;
using PipeMessageFileInfoRequest = PipeFrame<RequestFileInfo, PathPayload>;
using PipeMessageFileCommandLowerPriority = PipeFrame<RequestLowerPriority, PathPayload>;
using PipeMessageFileCommandLowerExtensionPriority = PipeFrame<RequestLowerExtensionPriority, PathPayload>;
using PipeMessageBackupCycleRequest = PipeFrame<RequestBackupCycle, WordPayload>;
using PipeMessageDoUploadNow = PipeFrame<RequestDoUploadNow, PathPayload>;
using PipeMessageRestartDiskCrawling = PipeFrame<RequestRestartDiskCrawling, NoPayload>;

using PipeMessageProgress = PipeFrame<MessageProgress, ProgressPayload>;
using PipeMessageOpenPage = PipeFrame<MessageOpenPage, OpenPagePayload>;
using PipeMessageBackupRunning = PipeFrame<MessageBackupRunning, NoPayload>;
using PipeMessageBackupStopped = PipeFrame<MessageBackupStopped, NoPayload>;
using PipeMessageStatusLine = PipeFrame<MessageStatusLine, StatusLinePayload>;
using PipeMessageLineProgress = PipeFrame<MessageLineProgress, LineProgressPayload>;
using PipeMessageActiveStatus = PipeFrame<MessageActiveStatus, WordPayload>;
using PipeMessageFileInfoReply = PipeFrame<MessageFileInfoReply, FileInfoPayload>;
using PipeMessageResourceText = PipeFrame<MessageResourceText, ResourceTextPayload>;
using PipeMessageRunningState = PipeFrame<MessageRunningState, WordPayload>;
using PipeMessageFolderReply = PipeFrame<MessageFolderReply, FolderPayload>;
using PipeMessageUserAuthError = PipeFrame<MessageUserAuthError, WordPayload>;

// Offsets of the variable-length messages.
constexpr std::uint32_t CompositeHeaderSize = 16;
constexpr std::uint32_t BackupCycleReplyHeaderSize = 16;

} // namespace ArkelioNative

#pragma pack(pop)

namespace ArkelioNative {

// An owned byte copy of one frame (received, queued or built at run time).
class PipeMessageCharDataContainer
{
public:
    // Copies `length` bytes from `data`.
    PipeMessageCharDataContainer(const void* data, std::uint32_t length);
    // A zeroed frame of `length` bytes.
    explicit PipeMessageCharDataContainer(std::uint32_t length);

    const char* Data() const { return bytes.get(); }
    char* Data() { return bytes.get(); }
    std::uint32_t Size() const { return size; }
    // The header; the buffer is at least 12 bytes long and suitably aligned.
    const PipeMessage* Message() const { return reinterpret_cast<const PipeMessage*>(bytes.get()); }
    PipeMessage* Message() { return reinterpret_cast<PipeMessage*>(bytes.get()); }

private:
    std::unique_ptr<char[]> bytes;
    std::uint32_t size;
};

using SharedPipeFrame = std::shared_ptr<PipeMessageCharDataContainer>;

// Reads a word at `offset` of a frame whose bounds the caller has checked.
inline std::uint32_t FrameWord(const PipeMessage* frame, std::size_t offset)
{
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(frame) + offset, sizeof word);
    return word;
}

// A text field of `size` bytes at `offset`; never reads past the field.
inline std::string FrameText(const PipeMessage* frame, std::size_t offset, std::size_t size)
{
    const char* start = reinterpret_cast<const char*>(frame) + offset;
    const void* end = std::memchr(start, '\0', size);
    return std::string(start, end ? static_cast<const char*>(end) - start : size);
}

// Why a frame received from the service cannot be read (its declared length
// does not fit its type, a text lacks its terminator, an inner frame of a
// composite overruns it), or null when it is sound. `available` is the
// number of bytes actually held; unknown types are left to the caller.
const char* CheckPipeFrame(const PipeMessage* frame, std::size_t available);

// The fixed size of a received message type, or 0 when it varies or is unknown.
std::uint32_t FixedMessageSize(std::uint32_t type);

// The receiving side of a pipe: gets every frame the receive loop reads.
class PipeServerCallback
{
public:
    virtual ~PipeServerCallback() = default;
    virtual void MessageReceived(PipeMessage* message) = 0;
    virtual void OnError(char* text, bool flag) = 0;
};

} // namespace ArkelioNative
