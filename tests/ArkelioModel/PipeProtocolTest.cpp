/*
 * Checks pipe frames at three levels: the byte layout of the frame records, the verdict of
 * CheckPipeFrame on damaged frames, and the exchange over a real FIFO in a temporary folder. The
 * first two work on byte strings in memory and open no pipe. Where frames are exchanged, a
 * PipeMessages reader faces a raw descriptor, which can send bytes no frame record would produce,
 * or a sending PipeMessages. The reader's first ReadNextMessage has to come before a writer opens
 * the FIFO.
 */
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/IPC/PipeMessages.h"
#include "PipeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ArkelioNative;

namespace {

// One request frame and what its bytes must hold. Offsets count from the start of the frame, so 0
// can stand for none: the first 12 bytes are the header.
struct LayoutCase {
    const char* name;
    std::string bytes;
    std::uint32_t type;
    std::uint32_t length;
    std::size_t wordOffset; // 0: none
    std::uint32_t word;
    std::size_t textOffset; // 0: none
};

template <class Frame> std::string WithWord(std::uint32_t word)
{
    Frame frame;
    frame.word = word;
    return FrameBytes(frame);
}

template <class Frame> std::string WithPath(const std::string& path)
{
    Frame frame;
    SetPipeText(frame.path, path);
    return FrameBytes(frame);
}

std::string ApplyConfiguration()
{
    PipeMessageApplyConfiguration frame;
    SetPipeText(frame.path, "/p/x.rvcfg");
    frame.flag = 1;
    return FrameBytes(frame);
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t word;
    // Copied, since reading through a cast pointer could be misaligned. The caller keeps offset +
    // 4 within the bytes.
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

} // namespace

TEST(PipeFrames, EveryRequestHasItsLayout)
{
    // The expected values are plain numbers, not sizeof or the type constants, so that a changed
    // record fails here instead of moving both sides of the comparison.
    const LayoutCase cases[] = {
        { "restart", WithWord<PipeMessageRestartBackup>(1), 103, 16, 12, 1, 0 },
        { "resume", FrameBytes(PipeMessageResumeBackup()), 104, 12, 0, 0, 0 },
        { "pause", FrameBytes(PipeMessagePauseBackup()), 105, 12, 0, 0, 0 },
        { "query state", FrameBytes(PipeMessageQueryBackupState()), 111, 12, 0, 0, 0 },
        { "log mode", WithWord<PipeMessageSetLogMode>(0), 114, 16, 12, 0, 0 },
        { "apply configuration", ApplyConfiguration(), 115, 1056, 1052, 1, 12 },
        { "command", WithWord<PipeMessageCommand>(3), 119, 16, 12, 3, 0 },
        { "file info", WithPath<PipeMessageFileInfoRequest>("/p/x.rvcfg"), 120, 1052, 0, 0, 12 },
        { "lower priority", WithPath<PipeMessageFileCommandLowerPriority>("/p/x.rvcfg"), 122, 1052, 0, 0, 12 },
        { "lower extension", WithPath<PipeMessageFileCommandLowerExtensionPriority>("/p/x.rvcfg"), 123, 1052, 0, 0,
            12 },
        { "backup cycle", WithWord<PipeMessageBackupCycleRequest>(7), 124, 16, 12, 7, 0 },
        { "upload now", WithPath<PipeMessageDoUploadNow>("/p/x.rvcfg"), 126, 1052, 0, 0, 12 },
        { "restart crawling", FrameBytes(PipeMessageRestartDiskCrawling()), 127, 12, 0, 0, 0 },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.length);
        EXPECT_EQ(WordAt(c.bytes, 0), c.length);
        EXPECT_EQ(WordAt(c.bytes, 4), c.type);
        EXPECT_EQ(WordAt(c.bytes, 8), 0xFFFFFFFFu);
        // Decided by the offset and not by the word, so that an expected 0, as in the log mode
        // row, is still compared.
        if (c.wordOffset)
            EXPECT_EQ(WordAt(c.bytes, c.wordOffset), c.word);
        if (c.textOffset)
            EXPECT_EQ(std::string(c.bytes.data() + c.textOffset, 11), std::string("/p/x.rvcfg\0", 11));
    }
}

TEST(PipeFrames, EveryMessageHasItsSizeAndFieldOffsets)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t expected;
    };
    // Payload offsets get 12 added for the header. In open page, 12 + 1040 puts the parameters at
    // 1052, 10000 more puts the flag at 11052, and its 4 bytes end the frame at 11056. The last
    // row is relative to ProgressInfo itself.
    const Case cases[] = {
        { "progress", sizeof(PipeMessageProgress), 120 },
        { "open page", sizeof(PipeMessageOpenPage), 11056 },
        { "open page parameters", 12 + offsetof(OpenPagePayload, parameters), 1052 },
        { "open page flag", 12 + offsetof(OpenPagePayload, flag), 11052 },
        { "status line", sizeof(PipeMessageStatusLine), 1220 },
        { "status detail", 12 + offsetof(StatusLinePayload, detail), 1012 },
        { "status number", 12 + offsetof(StatusLinePayload, status), 1212 },
        { "status replace", 12 + offsetof(StatusLinePayload, replace), 1216 },
        { "line progress", sizeof(PipeMessageLineProgress), 1016 },
        { "line progress value", 12 + offsetof(LineProgressPayload, progress), 1012 },
        { "file info reply", sizeof(PipeMessageFileInfoReply), 1108 },
        { "resource text", sizeof(PipeMessageResourceText), 1016 },
        { "resource id", 12 + offsetof(ResourceTextPayload, resourceId), 1012 },
        { "folder reply", sizeof(PipeMessageFolderReply), 1012 },
        { "running state", sizeof(PipeMessageRunningState), 16 },
        { "progress cycles", offsetof(ProgressInfo, numBackupCycles), 104 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, c.expected);
    }
}

TEST(PipeFrames, TextsLongerThanTheirFieldAreCutAndTerminated)
{
    PipeMessageFileInfoRequest frame;
    SetPipeText(frame.path, std::string(5000, 'a'));
    EXPECT_EQ(FrameText(&frame, 12, PathTextSize), std::string(PathTextSize - 1, 'a'));
}

TEST(PipeFrames, HostileFramesAreRefusedBeforeAnyFieldIsRead)
{
    // Fills the line field to its last byte. With 4 bytes of progress the frame has the right
    // size, 12 + 1000 + 4 = 1016, so just the terminator is missing.
    const std::string unterminatedLine(LineTextSize, 'x');
    // 48 bytes in all: 16 for the header and a count of 2, 12 for a good frame, and 20 for one
    // that claims 40. Without the explicit 4 the count would end at its first zero byte.
    std::string composite = RawFrame(16 + 12 + 20, MessageComposite, std::string("\x02\0\0\0", 4));
    composite += RawFrame(12, MessageBackupRunning);
    composite += RawFrame(40, MessageBackupRunning, std::string(8, '\0')); // claims more than is left
    // In every row the length in the outer header equals the number of bytes, so a refusal has to
    // come from the rules for the type. The row with trailing bytes is 20 long with a count of 0:
    // 16 are used and 4 are left over.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "status line too short", RawFrame(1000, MessageStatusLine, std::string(988, '\0')) },
        { "fixed size too long", RawFrame(17, MessageActiveStatus, std::string(5, '\0')) },
        { "line without terminator", RawFrame(1016, MessageLineProgress, unterminatedLine + std::string(4, '\0')) },
        { "log text without terminator", RawFrame(15, MessageLogText, "abc") },
        { "composite inner frame overruns", composite },
        { "composite counts more than it holds",
            RawFrame(28, MessageComposite, std::string("\x05\0\0\0", 4) + RawFrame(12, MessageBackupRunning)) },
        { "composite with trailing bytes", RawFrame(20, MessageComposite, std::string(8, '\0')) },
        { "cycle reply without its word", RawFrame(14, MessageBackupCycleReply, "ab") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PipeMessageCharDataContainer frame(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_NE(CheckPipeFrame(frame.Message(), frame.Size()), nullptr);
    }
}

// ---------------------------------------------------------------- transport

class PipeTransport : public ::testing::Test
{
protected:
    std::string Path() const { return folder.File("testpipe"); }

    // A reader like the library's log endpoint, and a raw writer.
    void OpenBoth()
    {
        reader = std::make_unique<PipeMessages>(Path(), false);
        reader->SetNonBlocking(true);
        ASSERT_EQ(reader->ReadNextMessage(), nullptr);
        // Without a reader this fails at once with ENXIO instead of waiting. It also makes later
        // writes return when the pipe is full, which Write relies on.
        writer = ::open(Path().c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
    }
    // Returns once the last byte is in the pipe. A result of 0 or less is taken as a full pipe and
    // tried again after a millisecond, so a frame larger than the pipe buffer needs someone
    // reading meanwhile.
    void Write(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(writer, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Reads while a writer thread fills the pipe (large frames exceed its
    // buffer), until a frame comes or every byte written has been taken: a
    // refused frame is known as such once nothing of it is left to read.
    std::unique_ptr<PipeMessageCharDataContainer> WriteAndRead(const std::string& bytes)
    {
        std::atomic<bool> written{ false };
        std::thread feeding([&] {
            Write(bytes);
            written = true;
        });
        const auto drained = [&] {
            int left = 0;
            // The flag is looked at first: an empty pipe before the last write just means that the
            // reader has caught up. FIONREAD gives the number of bytes still unread.
            return written && ::ioctl(writer, FIONREAD, &left) == 0 && left == 0;
        };
        std::unique_ptr<PipeMessageCharDataContainer> frame;
        EXPECT_TRUE(WaitFor([&] { return (frame = reader->ReadNextMessage()) != nullptr || drained(); }))
            << "waited for a frame or for the pipe to be read to its end";
        // Must be reached even after a timeout: the thread uses locals by reference, and
        // destroying a joinable thread ends the program. Hence the wait above is an EXPECT, which
        // does not return.
        feeding.join();
        // The read that took the last bytes may hand the frame over only on the next one.
        if (!frame)
            frame = reader->ReadNextMessage();
        return frame;
    }

    TempUserDataFolder folder;
    std::unique_ptr<PipeMessages> reader;
    int writer = -1;
};

TEST_F(PipeTransport, DeliversFramesWithinBoundsAndDrainsTheOthers)
{
    OpenBoth();
    const struct {
        const char* name;
        std::uint32_t length;
        bool delivered;
    } cases[] = {
        { "zero", 0, false },
        { "eleven", 11, false },
        { "header only", 12, true },
        { "ceiling", 10000000, true },
        { "above ceiling", 10000001, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame to be delivered gets exactly the body its header claims, 9999988 bytes at the
        // ceiling. A refused one gets 20 bytes whatever it claims, so that there is something
        // after the header to drain.
        const std::uint32_t bodySize = c.length >= 12 && c.delivered ? c.length - 12 : 20;
        // The body has no terminator, which CheckPipeFrame demands of a log text: the transport
        // goes by the length alone.
        const auto frame = WriteAndRead(RawFrame(c.length, MessageLogText, std::string(bodySize, 'b')));
        ASSERT_EQ(frame != nullptr, c.delivered);
        if (frame)
            EXPECT_EQ(frame->Size(), c.length);
        // Nothing of a refused frame is left behind to be read as a frame.
        EXPECT_EQ(reader->ReadNextMessage(), nullptr);
    }
}

TEST_F(PipeTransport, BodyArrivingInPiecesIsDeliveredWhole)
{
    OpenBoth();
    const std::string bytes = RawFrame(12 + 6, MessageLogText, std::string("hello\0", 6));
    // At 20 ms a byte against a poll every 5 ms, the reader is called many times with a partial
    // frame. It has to keep that part between calls and return null until all 18 bytes are there.
    std::thread slowWriter([&] {
        for (char c : bytes) {
            Write(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::unique_ptr<PipeMessageCharDataContainer> frame;
    WaitFor([&] { return (frame = reader->ReadNextMessage()) != nullptr; });
    slowWriter.join();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::string(frame->Data(), frame->Size()), bytes);
}

TEST_F(PipeTransport, QueuedFramesGoOutAsOneCompositeInQueueOrder)
{
    reader = std::make_unique<PipeMessages>(Path(), false);
    reader->SetNonBlocking(true);
    ASSERT_EQ(reader->ReadNextMessage(), nullptr);
    PipeMessages sender(Path(), true);
    auto small = std::make_shared<PipeMessagePauseBackup>();
    auto word = std::make_shared<PipeMessageCommand>();
    word->word = 3;
    auto path = std::make_shared<PipeMessageDoUploadNow>();
    for (const std::shared_ptr<const PipeMessage>& f :
        std::initializer_list<std::shared_ptr<const PipeMessage>>{ small, word, path })
        ASSERT_TRUE(sender.SendPipeMessage(f, false, true));
    sender.FlushQueuedMessages(true, true);
    std::unique_ptr<PipeMessageCharDataContainer> frame;
    ASSERT_TRUE(WaitFor([&] { return (frame = reader->ReadNextMessage()) != nullptr; }));
    // 16 for the composite header and count, then 12 + 16 + 1052. The inner frames therefore start
    // at 16, 28 and 44, with the type 4 bytes into each.
    ASSERT_EQ(frame->Size(), 1096u);
    EXPECT_EQ(frame->Message()->type, 99u);
    EXPECT_EQ(FrameWord(frame->Message(), 12), 3u);
    EXPECT_EQ(FrameWord(frame->Message(), 16 + 4), 105u);
    EXPECT_EQ(FrameWord(frame->Message(), 28 + 4), 119u);
    EXPECT_EQ(FrameWord(frame->Message(), 44 + 4), 126u);
}

TEST_F(PipeTransport, SendingWithoutAReaderFailsQuietlyAndOpensNothing)
{
    PipeMessages sender(Path(), true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sender.SendPipeMessage(std::make_shared<PipeMessagePauseBackup>(), true, true));
    EXPECT_FALSE(sender.SendPipeMessage(std::make_shared<PipeMessagePauseBackup>(), true, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(sender.IsPipeValid());
}

TEST_F(PipeTransport, ABlockedEndpointNeitherSendsNorReads)
{
    OpenBoth();
    PipeMessages sender(Path(), true);
    ASSERT_TRUE(sender.SendPipeMessage(std::make_shared<PipeMessagePauseBackup>(), true, true));
    sender.ResetAndBlock();
    reader->ResetAndBlock();
    EXPECT_FALSE(sender.SendPipeMessage(std::make_shared<PipeMessagePauseBackup>(), true, true));
    // A frame was sent and not yet read, so an endpoint that was still reading would return it.
    EXPECT_EQ(reader->ReadNextMessage(), nullptr);
    EXPECT_FALSE(reader->IsPipeValid());
}

TEST_F(PipeTransport, RefusesAFifoPlantedAsALink)
{
    const std::string target = folder.File("elsewhere");
    // The target is a genuine FIFO, so the link itself is what the setup must refuse.
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
    PipeHandlerUnix handler(Path());
    EXPECT_THROW(PipeCommunication::SetupArkelioPipe(handler, Path(), "wb", true), SolvikException);
    EXPECT_EQ(handler.fd, -1);
}

TEST_F(PipeTransport, FifoIsCreatedForItsOwnerOnly)
{
    reader = std::make_unique<PipeMessages>(Path(), false);
    reader->SetNonBlocking(true);
    ASSERT_EQ(reader->ReadNextMessage(), nullptr);
    struct stat info;
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Masks the rights of group and others: 0600 gives 0, while 0644 would give 044.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}
