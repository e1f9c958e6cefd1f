/*
 * Decides whether the bytes of a frame can be read as the message its type word names, and gives
 * frames an owned buffer. CheckPipeFrame works from the outside in: header, declared length, then
 * the rule for the type. Types of fixed size are held to FixedMessageSize and to one table of text
 * fields; log text, backup cycle replies and composites have rules of their own.
 */
#include "ArkelioModel/IPC/PipeMessage.h"

#include <cstddef>

namespace ArkelioNative {

// Each size is the 12-byte header plus the payload, for instance 12 + 1040 + 10000 + 4 = 11056 for
// an open-page frame. CheckPipeFrame compares received lengths with these sizeof values, so a
// changed field or packing has to stop the build here.
static_assert(sizeof(PipeMessageRestartBackup) == 16);
static_assert(sizeof(PipeMessageResumeBackup) == 12);
static_assert(sizeof(PipeMessageApplyConfiguration) == 1056);
static_assert(sizeof(PipeMessageFileInfoRequest) == 1052);
static_assert(sizeof(PipeMessageProgress) == 120);
static_assert(sizeof(PipeMessageOpenPage) == 11056);
static_assert(sizeof(PipeMessageStatusLine) == 1220);
static_assert(sizeof(PipeMessageLineProgress) == 1016);
static_assert(sizeof(PipeMessageFileInfoReply) == 1108);
static_assert(sizeof(PipeMessageResourceText) == 1016);
static_assert(sizeof(PipeMessageFolderReply) == 1012);

// The buffer is zeroed and at least 12 bytes long, so Message() can read a header even from a
// short copy: a length of 5 gives 12 bytes, the last 7 zero, while Size() still says 5.
PipeMessageCharDataContainer::PipeMessageCharDataContainer(const void* data, std::uint32_t length)
    : bytes(new char[length < PipeMessageHeaderSize ? PipeMessageHeaderSize : length]())
    , size(length)
{
    std::memcpy(bytes.get(), data, length);
}

PipeMessageCharDataContainer::PipeMessageCharDataContainer(std::uint32_t length)
    : bytes(new char[length < PipeMessageHeaderSize ? PipeMessageHeaderSize : length]())
    , size(length)
{ }

std::uint32_t FixedMessageSize(std::uint32_t type)
{
    switch (type) {
    case MessageProgress: return sizeof(PipeMessageProgress);
    case MessageOpenPage: return sizeof(PipeMessageOpenPage);
    case MessageBackupRunning: return sizeof(PipeMessageBackupRunning);
    case MessageBackupStopped: return sizeof(PipeMessageBackupStopped);
    case MessageStatusLine: return sizeof(PipeMessageStatusLine);
    case MessageLineProgress: return sizeof(PipeMessageLineProgress);
    case MessageActiveStatus: return sizeof(PipeMessageActiveStatus);
    case MessageFileInfoReply: return sizeof(PipeMessageFileInfoReply);
    case MessageResourceText: return sizeof(PipeMessageResourceText);
    case MessageRunningState: return sizeof(PipeMessageRunningState);
    case MessageFolderReply: return sizeof(PipeMessageFolderReply);
    case MessageUserAuthError: return sizeof(PipeMessageUserAuthError);
    default: return 0;
    }
}

namespace {

struct TextField {
    std::uint32_t type;
    // Counted from the end of the header; CheckPipeFrame adds 12, so the detail text at payload
    // offset 1000 is sought at frame offset 1012.
    std::size_t offset;
    std::size_t size;
};

// Every fixed text field of the messages the library reads.
constexpr TextField textFields[] = {
    { MessageOpenPage, offsetof(OpenPagePayload, page), PathTextSize },
    { MessageOpenPage, offsetof(OpenPagePayload, parameters), 10000 },
    { MessageStatusLine, offsetof(StatusLinePayload, line), LineTextSize },
    { MessageStatusLine, offsetof(StatusLinePayload, detail), 200 },
    { MessageLineProgress, 0, LineTextSize },
    { MessageResourceText, 0, LineTextSize },
    { MessageFolderReply, 0, LineTextSize },
};

bool Terminated(const PipeMessage* frame, std::size_t offset, std::size_t size)
{
    return std::memchr(reinterpret_cast<const char*>(frame) + offset, '\0', size) != nullptr;
}

} // namespace

const char* CheckPipeFrame(const PipeMessage* frame, std::size_t available)
{
    if (available < PipeMessageHeaderSize)
        return "frame shorter than its header";
    const std::uint32_t length = frame->length;
    if (length < PipeMessageHeaderSize || length > available)
        return "frame length does not match the bytes received";
    const std::uint32_t type = frame->type;
    if (const std::uint32_t fixed = FixedMessageSize(type)) {
        // The exact match also keeps the text scans below inside the frame, as the table's fields
        // lie within the fixed size.
        if (length != fixed)
            return "frame length does not fit its type";
        for (const TextField& field : textFields) {
            if (field.type == type && !Terminated(frame, PipeMessageHeaderSize + field.offset, field.size))
                return "text without terminator";
        }
        return nullptr;
    }
    if (type == MessageLogText) {
        // A frame of just 12 bytes leaves nothing to search, so empty log text must still carry
        // its zero byte.
        if (!Terminated(frame, PipeMessageHeaderSize, length - PipeMessageHeaderSize))
            return "text without terminator";
    } else if (type == MessageBackupCycleReply) {
        if (length < BackupCycleReplyHeaderSize)
            return "frame length does not fit its type";
    } else if (type == MessageComposite) {
        if (length < CompositeHeaderSize)
            return "frame length does not fit its type";
        const std::uint32_t count = FrameWord(frame, PipeMessageHeaderSize);
        std::size_t offset = CompositeHeaderSize;
        for (std::uint32_t i = 0; i < count; ++i) {
            // offset never exceeds length, so the unsigned subtraction cannot wrap. With length 40
            // and two 12-byte frames it goes 16, 28, 40; a count of 3 then finds 0 bytes left and
            // fails. Each step takes at least 12 bytes, which ends the loop early for a huge
            // count.
            if (length - offset < PipeMessageHeaderSize)
                return "composite frame holds fewer frames than it counts";
            const std::uint32_t inner = FrameWord(frame, offset);
            if (inner < PipeMessageHeaderSize || inner > length - offset)
                return "inner frame overruns its composite";
            offset += inner;
        }
        if (offset != length)
            return "composite frame holds bytes beyond its frames";
    }
    return nullptr;
}

} // namespace ArkelioNative
