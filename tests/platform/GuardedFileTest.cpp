// The one reader and writer of the files the stand-in engines keep: what
// stands at a place on a drive is taken only when it is a regular file of a
// bounded size, and a write never goes through what stands there.

#include "GuardedFile.h"
#include "GuardedFolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using vl::guarded::Failure;

class GuardedFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    fs::path path(const std::string& name) const { return fs::path(m_folder.path().toStdString()) / name; }

    static void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    static std::string contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(GuardedFile, ReadTakesOnlyARegularFileWithinItsBound)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::uint64_t maxBytes;
        Failure expected;
        std::string bytes;
    };
    const Case cases[] = {
        { "regular file", [](const fs::path& p) { put(p, "record"); }, 6, Failure::None, "record" },
        { "empty file", [](const fs::path& p) { put(p, ""); }, 0, Failure::None, "" },
        { "nothing there", [](const fs::path&) {}, 100, Failure::Missing, "" },
        // A pipe with no writer would block a plain open for ever.
        { "pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 100, Failure::NotAFile, "" },
        // Read through, it never ends.
        { "link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 100, Failure::NotAFile,
            "" },
        { "link to a regular file",
            [](const fs::path& p) {
                put(p.string() + ".target", "elsewhere");
                fs::create_symlink(p.string() + ".target", p);
            },
            100, Failure::NotAFile, "" },
        { "dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".nowhere", p); }, 100,
            Failure::NotAFile, "" },
        { "folder", [](const fs::path& p) { fs::create_directory(p); }, 100, Failure::NotAFile, "" },
        { "one byte over the bound", [](const fs::path& p) { put(p, "records"); }, 6, Failure::TooLarge, "" },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = path("read-" + std::to_string(++number));
        c.make(file);
        const auto result = vl::guarded::read(file, c.maxBytes);
        EXPECT_EQ(int(result.failure), int(c.expected)) << result.reason();
        EXPECT_EQ(result.bytes, c.bytes);
        EXPECT_EQ(result.ok(), c.expected == Failure::None);
    }
}

// A record read the first time since it was written is not changed on the
// disk by the read: its access time would wait for the journal, and beside
// another program's writes the journal waits for that program's data.
TEST_F(GuardedFile, ReadLeavesTheFilesAccessTimeAsItWas)
{
    const fs::path file = path("record.xml");
    put(file, "<account/>");
    // An access time before the last change: one the system would renew at the next read.
    const struct timespec times[2] = { { 1000000000, 0 }, { 0, UTIME_OMIT } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto folder = vl::guarded::Folder::open(file.parent_path());
    for (const vl::guarded::ReadResult& read : { vl::guarded::read(file, 100), folder.read("record.xml", 100) }) {
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.bytes, "<account/>");
    }
    struct stat info {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
}

TEST_F(GuardedFile, WriteReplacesWhatStandsThereAndNeverWritesThroughIt)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        { "nothing there", [](const fs::path&) {} },
        { "older file", [](const fs::path& p) { put(p, "an older and longer content"); } },
        { "link to a file elsewhere", [this](const fs::path& p) { fs::create_symlink(path("victim"), p); } },
        { "dangling link", [this](const fs::path& p) { fs::create_symlink(path("not-yet"), p); } },
        { "pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); } },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(path("victim"), "the person's file");
        const fs::path file = path("write-" + std::to_string(++number));
        c.make(file);
        const auto result = vl::guarded::write(file, "new record");
        ASSERT_TRUE(result.ok()) << result.reason();
        EXPECT_TRUE(vl::guarded::isRegularFile(file));
        EXPECT_EQ(contents(file), "new record");
        EXPECT_EQ(contents(path("victim")), "the person's file");
        EXPECT_FALSE(vl::guarded::isPresent(path("not-yet")));
    }
    // No temporary file is left behind.
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(path("")))
        temporaries += entry.path().filename().string().rfind(".vltmp-", 0) == 0;
    EXPECT_EQ(temporaries, 0);
}

TEST_F(GuardedFile, WriteRefusesAFolderStandingAtItsPlace)
{
    const fs::path file = path("record.xml");
    fs::create_directory(file);
    put(file / "inside", "kept");
    const auto result = vl::guarded::write(file, "new record");
    EXPECT_EQ(int(result.failure), int(Failure::NotAFile));
    EXPECT_EQ(contents(file / "inside"), "kept");
}

TEST_F(GuardedFile, WriteTakesTheLongestNameAndTheModeAskedFor)
{
    const fs::path longest = path(std::string(255, 'n'));
    ASSERT_TRUE(vl::guarded::write(longest, "long").ok());
    EXPECT_EQ(contents(longest), "long");

    for (const mode_t mode : { mode_t(0600), mode_t(0640), mode_t(0666) }) {
        SCOPED_TRACE(mode);
        const fs::path file = path("mode-" + std::to_string(mode));
        ASSERT_TRUE(vl::guarded::write(file, "x", mode).ok());
        struct stat info {
        };
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        // Written again, it keeps the mode asked for.
        ASSERT_TRUE(vl::guarded::write(file, "y", mode).ok());
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(GuardedFile, WriteIntoAMissingFolderSaysItCannotBeWritten)
{
    const auto result = vl::guarded::write(path("gone") / "record.xml", "x");
    EXPECT_EQ(int(result.failure), int(Failure::Unwritable));
    EXPECT_FALSE(result.reason().empty());
}

// Writes called off (a job cut off at teardown) put nothing in place: what
// stood there stays, and no temporary is left beside it; a thread whose
// writes were not called off, or no longer live under the gate, writes.
TEST_F(GuardedFile, WriteCalledOffPutsNothingInPlace)
{
    const fs::path file = path("record.xml");
    put(file, "before");
    std::atomic_bool calledOff{ false };
    {
        const vl::guarded::WriteGate gate(&calledOff);
        ASSERT_TRUE(vl::guarded::write(file, "while it may").ok());
        calledOff = true;
        const auto result = vl::guarded::write(file, "after the cut");
        EXPECT_EQ(int(result.failure), int(Failure::Unwritable));
    }
    EXPECT_EQ(contents(file), "while it may");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    ASSERT_TRUE(vl::guarded::write(file, "another thread's").ok());
    EXPECT_EQ(contents(file), "another thread's");
}

// A folder below the engine's root is reached part by part: a link at any
// part, to a folder outside, is never followed, neither to write there nor
// to make what is missing; the root itself is taken as the person has it.
TEST_F(GuardedFile, FolderBelowTheRootIsNeverReachedThroughALink)
{
    const fs::path outside = path("outside");
    fs::create_directories(outside / "b" / "c");
    const fs::path root = path("root");
    struct Case {
        const char* name;
        const char* link; // the part of "a/b/c" that is a link to the outside folder
        const char* leadsTo;
    };
    const Case cases[] = {
        { "first part", "a", "" },
        { "middle part", "a/b", "b" },
        { "last part", "a/b/c", "b/c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root / fs::path(c.link).parent_path());
        fs::create_directory_symlink(outside / c.leadsTo, root / c.link);
        for (const bool create : { false, true }) {
            const auto folder = vl::guarded::Folder::reach(root, root / "a/b/c", create);
            EXPECT_FALSE(folder.isOpen());
        }
        EXPECT_FALSE(vl::guarded::Folder::reach(root, root / "a/b/c/d", true).isOpen());
        EXPECT_FALSE(fs::exists(outside / "b" / "c" / "d"));
    }
    // Reached as it should be, missing parts are made and a write lands there, flushed.
    fs::remove_all(root);
    const auto made = vl::guarded::Folder::reach(root, root / "a/b/c", true);
    ASSERT_TRUE(made.isOpen());
    ASSERT_TRUE(made.write("record", "kept").ok());
    EXPECT_EQ(contents(root / "a/b/c/record"), "kept");
    // A root through a link is the person's own choice; a path outside the root is refused.
    fs::create_directory_symlink(root, path("root-link"));
    EXPECT_TRUE(vl::guarded::Folder::reach(path("root-link"), path("root-link") / "a/b", false).isOpen());
    EXPECT_FALSE(vl::guarded::Folder::reach(root, root / ".." / "outside", false).isOpen());
    EXPECT_FALSE(vl::guarded::Folder::reach(root, outside, false).isOpen());
    // A root that is not there is missing, as any missing part is.
    errno = 0;
    EXPECT_FALSE(vl::guarded::Folder::reach(path("absent"), path("absent") / "a", false).isOpen());
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(vl::guarded::Folder::reach(root, root / "a/absent/c", false).isOpen());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
