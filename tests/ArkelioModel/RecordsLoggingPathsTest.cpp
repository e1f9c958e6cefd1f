/*
 * Tests that backup cycles survive the trip through XML, that damaged XML is refused, that the log
 * is written and rotated, and that file names, service URLs and interface texts come out as
 * expected, with small checks of events, deadlines and file objects at the end. The tests do not
 * depend on one another, and those that need files work in a temporary user data folder. The
 * logging switch, the working folder, the configuration and the domain subprefix belong to the
 * whole process, so a test that changes one of them sets it back before it ends.
 */
#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/CMemoryFile.h"
#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/Framework/LogFileSystem.h"
#include "ArkelioModel/Framework/Logger.h"
#include "ArkelioModel/Framework/MacEvent.h"
#include "ArkelioModel/Framework/SignalEvent.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Framework/Strings.h"
#include "ArkelioModel/Mac/MacResourcesRepository.h"
#include "ArkelioModel/UIProcess/Application.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"
#include "ArkelioModel/Utility/DateTime.h"
#include "TestSupport.h"

#include <boost/archive/archive_exception.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

using namespace ArkelioNative;

TEST(BackupCycleXml, RoundTripKeepsEveryFieldIncludingRates)
{
    Model::BackupCycle cycle;
    cycle.timeBegun = Utility::DateTime(1);
    cycle.TimeCompleted = Utility::DateTime(2);
    cycle.Status = Completed;
    cycle.StatisticsAtCompletion.numFilesSuccess = 9;
    // Seventeen significant digits, and a 0.1 that binary floating point cannot hold exactly, make
    // digits lost in the text show up as a different value after loading.
    cycle.RunningStatisticsAtCompletion.currentBytesPerSec = 12345.678901234567;
    cycle.RunningStatisticsAtCompletion.currentBytesPerSecIntraTransfer = 0.1;
    // The angle brackets and the ampersand are XML markup, so they must be escaped on writing and
    // restored on reading for the cycles to match.
    cycle.RunningStatisticsAtCompletion.timeToFinishString = "3 <hours> & more";
    cycle.RunningStatisticsAtCompletion.backupFolders = {"/a", "/b"};
    Model::FileBackupStatus failure;
    failure.filename = "/x/y.doc";
    // 5000000000 is above 4294967295, so a size cut to 32 bits would come back as another number.
    failure.fileSize = 5000000000LL;
    failure.numOfFailures = 3;
    failure.resultCode = static_cast<Model::ResultCode>(7);
    // Two equal entries show that the list keeps duplicates.
    cycle.ReportedFailures = {failure, failure};

    // With no buffer and an unknown size the file allocates memory as it is written. That memory
    // is left to the caller, so the text is copied out first and the buffer freed after it.
    QuibFiles::CMemoryFile file(nullptr, QuibFiles::CMemoryFile::UnknownSize);
    BackupCycleSerialize(file, cycle);
    const std::string text(file.GetBuffer(), static_cast<size_t>(file.GetSize()));
    std::free(file.GetBuffer());
    // The size must cover the text alone; a terminator counted in it would be found here.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("<ABackupCycle"), std::string::npos);

    Model::BackupCycle loaded;
    BackupCycleDeSerialize(text.data(), static_cast<long long>(text.size()), loaded);
    EXPECT_TRUE(loaded == cycle);
}

TEST(BackupCycleXml, EmptyFailureListAndMissingClosingTag)
{
    Model::BackupCycle cycle;
    QuibFiles::CMemoryFile file(nullptr, QuibFiles::CMemoryFile::UnknownSize);
    BackupCycleSerialize(file, cycle);
    std::string text(file.GetBuffer(), static_cast<size_t>(file.GetSize()));
    std::free(file.GetBuffer());
    // Drops the last closing tag and all that follows it, so the text stops after the cycle's own
    // element. Were the tag absent, rfind would give npos and erase would throw, which fails the
    // test.
    text.erase(text.rfind("</boost_serialization>"));
    Model::BackupCycle loaded;
    // Aborted differs from the status in the text, so the Starting expected below can only have
    // been loaded.
    loaded.Status = Aborted;
    BackupCycleDeSerialize(text.data(), static_cast<long long>(text.size()), loaded);
    EXPECT_TRUE(loaded.ReportedFailures.empty());
    EXPECT_EQ(loaded.Status, Starting);
}

TEST(BackupCycleXml, DamagedXmlThrowsArchiveErrorAndKeepsTheCycle)
{
    // Three depths of damage: no text at all, a tag that opens no archive, and a proper beginning
    // that ends before the cycle.
    const std::string damaged[] = {"", "<not an archive>", "<?xml version=\"1.0\"?><boost_serialization>"};
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        Model::BackupCycle cycle;
        // Running is not the default status, so a loader that reset the cycle before throwing
        // would be noticed.
        cycle.Status = Running;
        EXPECT_THROW(BackupCycleDeSerialize(text.data(), static_cast<long long>(text.size()), cycle),
                     boost::archive::archive_exception);
        EXPECT_EQ(cycle.Status, Running);
    }
}

namespace {

// Gives the archive text of a cycle as a string of its own, which stays valid after the file's
// buffer is freed.
std::string CycleXml(const Model::BackupCycle& cycle)
{
    QuibFiles::CMemoryFile file(nullptr, QuibFiles::CMemoryFile::UnknownSize);
    BackupCycleSerialize(file, cycle);
    std::string text(file.GetBuffer(), static_cast<size_t>(file.GetSize()));
    std::free(file.GetBuffer());
    return text;
}

// Changes the first match only, so "aXbX" with X replaced by - gives "a-bX". A missing pattern
// gives an empty string instead of the unchanged text, which lets callers notice that nothing was
// altered.
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    return at == std::string::npos ? std::string() : text.replace(at, what.size(), with);
}

} // namespace

// A damaged file or a hostile reply must not reach Boost's trust in the root
// element: a null or foreign class id, another tracking level, a later version.
TEST(BackupCycleXml, RootsTheWriterNeverProducesAreRefusedBeforeLoading)
{
    const std::string good = CycleXml(Model::BackupCycle());
    // The tag is spelled out because the cases below search for it or for parts of it. If the
    // writer's tag ever changes, the assertion after it stops the test before the cases are built.
    const std::string root = "<ABackupCycle class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">";
    ASSERT_NE(good.find(root), std::string::npos);
    // Each case alters one thing in an otherwise good archive. The later version is first put into
    // a copy of the root tag and that copy swapped in whole, so the change cannot land in another
    // version attribute. The huge collection claims 4000000000 entries where the text holds none.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        { "null pointer", Replaced(good, root, "<ABackupCycle class_id=\"-1\">") },
        { "null pointer with tracking", Replaced(good, "class_id=\"0\"", "class_id=\"-1\"") },
        { "foreign class id", Replaced(good, "class_id=\"0\"", "class_id=\"7\"") },
        { "untracked", Replaced(good, "tracking_level=\"1\"", "tracking_level=\"0\"") },
        { "later version", Replaced(good, root, Replaced(root, "version=\"0\"", "version=\"9\"")) },
        { "later archive", Replaced(good, "version=\"18\"", "version=\"99\"") },
        { "other root", Replaced(good, "<ABackupCycle ", "<Configuration ") },
        { "huge collection", Replaced(good, "<count>0</count>", "<count>4000000000</count>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text means the pattern was not found. Without this check such a case would
        // still pass, because the loader refuses empty text too.
        ASSERT_FALSE(c.text.empty());
        Model::BackupCycle cycle;
        cycle.Status = Running;
        EXPECT_THROW(BackupCycleDeSerialize(c.text.data(), static_cast<long long>(c.text.size()), cycle),
            boost::archive::archive_exception);
        EXPECT_EQ(cycle.Status, Running);
    }
}

// Boost's end-tag comparison reads past the expected name when the tag in the
// text is longer; the library does not let it compare.
TEST(BackupCycleXml, LongEndTagsAreNotComparedByTheLoader)
{
    Model::BackupCycle written;
    written.Status = Completed;
    // With 8 extra characters the tag becomes </Statusxxxxxxxx>, a name of 14 characters where 6
    // are expected.
    for (const std::size_t extra : { 1, 8, 30, 200 }) {
        SCOPED_TRACE(extra);
        const std::string text
            = Replaced(CycleXml(written), "</Status>", "</Status" + std::string(extra, 'x') + ">");
        ASSERT_FALSE(text.empty());
        Model::BackupCycle loaded;
        // Both outcomes pass, but a load that returns must have read the status: the default
        // Starting in its place would mean the element was lost.
        try {
            BackupCycleDeSerialize(text.data(), static_cast<long long>(text.size()), loaded);
            EXPECT_EQ(loaded.Status, Completed);
        } catch (const boost::archive::archive_exception&) {
            // Refusing the text is as good as reading it.
        }
    }
}

TEST(BackupCycleXml, StatusTextsComeFromInterfaceTexts)
{
    InitResources();
    EXPECT_EQ(Model::BackupCycle::GetStatusText(Completed), UIResourcesManager::GetResource(34));
    EXPECT_EQ(Model::BackupCycle::GetStatusText(Completed), "Completed");
    // A status without a text of its own gives an empty string instead of an error.
    EXPECT_EQ(Model::BackupCycle::GetStatusText(static_cast<BackupRunningStatus>(9)), "");
}

TEST(Logging, DatedEntryFormat)
{
    TempUserDataFolder folder;
    Solvik::Logger logger;
    // No file name is set yet, so the logger has to hold this entry until SetFilename gives it a
    // place to go.
    logger.log("before", 2);
    logger.SetFilename(folder.File("MonitorLog.txt"), "Monitor Log", false);
    logger.log("hello", 2);
    const std::string text = ReadWholeFile(folder.File("MonitorLog.txt"));
    // The day may be padded with a space, so both " 5" and "15" match. The thread is in lower case
    // hexadecimal, and a tab ends the head of the entry.
    const std::regex entry(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} - Thread=0x[0-9a-f]+: \t");
    const std::string expectedEnd = "\thello\n\n";
    // The subtraction below is unsigned and would wrap on a shorter text, so the test must stop
    // here in that case.
    ASSERT_GE(text.size(), expectedEnd.size());
    EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd);
    EXPECT_TRUE(std::regex_search(text, entry));
    // The pending entry comes first as one dated entry, then the title.
    EXPECT_LT(text.find("before"), text.find("Monitor Log"));
    EXPECT_LT(text.find("Monitor Log"), text.find("hello"));
}

TEST(Logging, RotatesPast10MiBOnEveryHundredthWrite)
{
    TempUserDataFolder folder;
    const std::string name = folder.File("MonitorLog.txt");
    // The first round leaves one old copy. The later rounds must move the earlier copy on to .old2
    // and cope with names that are already taken.
    for (int round = 0; round < 3; ++round) {
        WriteWholeFile(name, std::string(LogFileSystem::RotateSize + 1, 'x'));
        LogFileSystem sink(name);
        sink.log("entry\n"); // first write of a new sink: counter 0, checked
    }
    struct stat info;
    EXPECT_EQ(::stat(name.c_str(), &info), -1); // the next write creates it
    EXPECT_EQ(::stat((name + ".old").c_str(), &info), 0);
    EXPECT_EQ(::stat((name + ".old2").c_str(), &info), 0);

    LogFileSystem sink(name);
    // This write has counter 0 and is checked, but the file is still tiny and stays. The file is
    // then made too large, which goes unnoticed during counters 1 to 99 and is found at counter
    // 100.
    sink.log("a\n");
    WriteWholeFile(name, std::string(LogFileSystem::RotateSize + 1, 'y'));
    for (int i = 0; i < 99; ++i)
        sink.log("b\n");
    EXPECT_EQ(::stat(name.c_str(), &info), 0); // writes 2 to 100: no check
    sink.log("c\n");                            // the 101st write rotates
    EXPECT_EQ(::stat(name.c_str(), &info), -1);
}

TEST(Logging, NothingWrittenWhenLoggingWasOffAtConstruction)
{
    TempUserDataFolder folder;
    wantLogging = false;
    // The sink takes the switch as it stands during construction. Turning it on again before the
    // write shows that a later change does not wake the sink.
    LogFileSystem sink(folder.File("log.txt"));
    wantLogging = true;
    sink.log("x\n");
    struct stat info;
    EXPECT_EQ(::stat(folder.File("log.txt").c_str(), &info), -1);
}

TEST(FileNamesTable, NameHelpers)
{
    using namespace Solvik::FileNames;
    struct Case { const char* name; std::string actual; std::string expected; };
    // A dot counts only in the last part of a path, so dir.d/file has no extension, and of two
    // extensions the last one is taken. Extensions are compared without regard to case, which is
    // why photo.JPG is kept. The shell string holds two NULs at its end, so its expected value
    // needs the explicit length 4; a plain literal would stop at the first NUL.
    const Case cases[] = {
        {"ext of dir.d/file", GetExtension("dir.d/file"), ""},
        {"remove of dir.d/file", extension_remove("dir.d/file"), "dir.d/file"},
        {"ext of tar.gz", GetExtension("dir/file.tar.gz"), ".gz"},
        {"remove of tar.gz", extension_remove("dir/file.tar.gz"), "dir/file.tar"},
        {"ext without dot", GetExtensionWithoutDot("a/b.txt"), "txt"},
        {"ends in dot", GetExtensionWithoutDot("a/b."), "."},
        {"no dot", GetExtensionWithoutDot("abc"), ""},
        {"force keeps case", ForceExtension("photo.JPG", ".jpg"), "photo.JPG"},
        {"force changes", ForceExtension("photo.png", ".jpg"), "photo.jpg"},
        {"append ext", CheckAppendExtension("report", ".txt"), "report.txt"},
        {"append ext kept", CheckAppendExtension("report.TXT", ".txt"), "report.TXT"},
        {"before ext", AppendStringBeforeExtension("a/b.txt", "_1"), "a/b_1.txt"},
        {"before name", AppendStringBeforeFilename("a/b.txt", "x_"), "a/x_b.txt"},
        {"file name", GetFilenameWithoutPath("/a/b/c.txt"), "c.txt"},
        {"file name no slash", GetFilenameWithoutPath("c.txt"), "c.txt"},
        {"folder part", path_rimuovifilename("/a/b/c.txt"), "/a/b/"},
        {"folder part none", path_rimuovifilename("c.txt"), ""},
        {"compose empty", ComposePath("", "a"), "a"},
        {"compose slash", ComposePath("/tmp/", "a"), "/tmp/a"},
        {"compose", ComposePath("/tmp", "a"), "/tmp/a"},
        {"absolute", GetAbsolutePath("/x/y"), "/x/y"},
        {"shell", GetShellString("ab"), std::string("ab\0\0", 4)},
    };
    for (const auto& c : cases) {
        // The calls already ran while the table was built, so the name is what leads from a
        // failure back to its row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_TRUE(ExtensionCheck("A.DOC", "doc"));
    // The name is changed in place, so the function is given the capacity of 16 and not the length
    // of the text.
    char buffer[16] = "name.old";
    extension_change(buffer, sizeof buffer, "new");
    EXPECT_STREQ(buffer, "name.new");
}

// A relative name is taken from a working folder deeper than a thousand
// characters, as a home deep in a tree gives, whole.
TEST(FileNamesTable, AbsolutePathUnderADeepWorkingFolder)
{
    TempUserDataFolder folder;
    // Links are resolved first because the system reports the working folder in resolved form.
    // Where the temporary folder lies behind a link, the comparison at the end would otherwise
    // fail.
    std::filesystem::path deep = std::filesystem::canonical(folder.path);
    // Each pass adds a slash and 60 characters, which keeps single names below the usual limit of
    // 255. From a short start the path ends up between 1101 and 1161 characters long.
    while (deep.string().size() <= 1100)
        deep /= std::string(60, 'f');
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const std::string absolute = Solvik::FileNames::GetAbsolutePath("report.txt");
    // Set back before the check, since later tests share the working folder and this one goes away
    // with the temporary folder.
    std::filesystem::current_path(before);
    EXPECT_EQ(absolute, deep.string() + "/report.txt");
}

TEST(FileNamesTable, ComposeNewFilenameSkipsExistingNames)
{
    TempUserDataFolder folder;
    // The plain name and the first numbered one are taken, so the search has to pass both and stop
    // at 2.
    WriteWholeFile(folder.File("report.txt"), "");
    WriteWholeFile(folder.File("report1.txt"), "");
    EXPECT_EQ(Solvik::FileNames::ComposeNewFilenameAndCheckExists(folder.path, "report", ".txt"),
              folder.File("report2.txt"));
}

TEST(FileNamesTable, TempFilenamesComeFromMkstemp)
{
    const std::string a = Solvik::FileNames::GetTempFilename("dat");
    const std::string b = Solvik::FileNames::GetTempFilename("dat");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("/tmp/slvktmp", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".dat");
    // The file already exists when its name is returned, which keeps the name from being handed
    // out twice and leaves the deletion to the caller.
    EXPECT_TRUE(Solvik::FileNames::CheckFileExists(a));
    Solvik::FileNames::DeleteFileA(a);
    Solvik::FileNames::DeleteFileA(b);
}

TEST(FileNamesTable, UserDataFolderIsCreatedOwnerOnly)
{
    TempUserDataFolder folder;
    Utility::customUserDataFolder = folder.File("data");
    // The folder is not there yet; asking for its name is what creates it.
    EXPECT_EQ(Utility::Environment::GetUserDataFolder(), folder.File("data"));
    struct stat info;
    ASSERT_EQ(::stat(folder.File("data").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask removes the file type from the mode and leaves the permissions: everything for the
    // owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(BuildConfigurationTable, Addresses)
{
    Configuration* conf = Model::Application::Instance()->GetConfiguration();
    // The configuration is the application's own object, so a full copy is kept and written back
    // at the end. The checks in between use EXPECT, so a failed one does not skip the restoring.
    const Configuration saved = *conf;
    conf->baseServerDomain = "example.net";
    conf->serverPrefix.clear();
    BuildConfiguration::SetDomainSubprefix("");
    struct Case { const char* name; std::string actual; std::string expected; };
    // The addresses are built here, while both prefixes are empty; changing the prefixes further
    // down does not touch these rows.
    const Case plain[] = {
        {"web", BuildConfiguration::BaseWebURL(), "https://apps.example.net"},
        {"web no s", BuildConfiguration::BaseWebURL_NoS(), "http://apps.example.net"},
        {"ws", BuildConfiguration::WebserviceURL(), "https://ws.example.net"},
        {"login", BuildConfiguration::WebserviceURLLogin(), "https://apps.example.net/l/l.php"},
        {"dav", BuildConfiguration::GetDavURL(), "https://dav.example.net"},
        {"purchase", BuildConfiguration::PurchaseWebserviceURL(), "https://apps.example.net/b/"},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    conf->serverPrefix = "dev-";
    BuildConfiguration::SetDomainSubprefix("eu-");
    // The server prefix comes first, then the subprefix, then the service name: dev- + eu- + apps.
    EXPECT_EQ(BuildConfiguration::BaseWebURL(), "https://dev-eu-apps.example.net");
    // The subprefix is kept outside the configuration, so writing back the copy would not clear
    // it.
    BuildConfiguration::SetDomainSubprefix("");
    *conf = saved;
}

TEST(InterfaceTexts, PlaceholdersAreFilledAndUnknownIdsAreEmpty)
{
    InitResources();
    Configuration* conf = Model::Application::Instance()->GetConfiguration();
    const std::string savedDomain = conf->baseServerDomain;
    conf->baseServerDomain = "example.net";
    EXPECT_EQ(UIResourcesManager::GetResource(2), "Arkelio Status");
    EXPECT_NE(UIResourcesManager::GetResource(3).find("www.example.net in"), std::string::npos);
    const std::string text54 = UIResourcesManager::GetResource(54);
    EXPECT_EQ(text54.find("%%"), std::string::npos);
    // The leading words are 20 characters long, so the product name must follow them directly. If
    // both were missing, npos + 20 would wrap to 19 and the check would still fail.
    EXPECT_EQ(text54.find("Arkelio"), text54.find("For a faster backup ") + 20);
    EXPECT_EQ(UIResourcesManager::GetResource(0), "");
    // 74 lies just past the last id with a text, 73.
    EXPECT_EQ(UIResourcesManager::GetResource(74), "");
    EXPECT_EQ(UIResourcesManager::GetResource(73), "Backup Completed");
    conf->baseServerDomain = savedDomain;
}

TEST(InterfaceTexts, ReplaceTable)
{
    EXPECT_EQ(Solvik::Strings::Replace("ab", "a", "xyz"), "xyzb");
    EXPECT_EQ(Solvik::Strings::Replace("aa", "a", "b"), "bb");
    // The search must go on behind the inserted text, or it would find the same b again and again.
    EXPECT_EQ(Solvik::Strings::Replace("abc", "b", "b"), "abc");
}

TEST(Foundations, ExceptionsEventsAndTime)
{
    // The cast selects the constructor for C strings, which turns null into an empty text.
    EXPECT_EQ(SolvikException(static_cast<const char*>(nullptr)).GetText(), "");
    const SolvikException original("unknown message received");
    const SolvikException copy(original); // NOLINT
    EXPECT_EQ(copy.GetText(), "unknown message received");

    struct Counter : Solvik::SignalEventNotification1<int>
    {
        int total = 0;
        void Notify(int value) override { total += value; }
    } counter;
    Solvik::SignalEvent1<int> event;
    // A receiver added twice is called twice, so a single event(1) brings the total to 2.
    event += &counter;
    event += &counter;
    event(1);
    EXPECT_EQ(counter.total, 2);
    // One removal takes out both entries; otherwise the next event would raise the total to 3.
    event -= &counter;
    event(1);
    EXPECT_EQ(counter.total, 2);

    timeval start{10, 600000};
    // 600000 microseconds and the 500 milliseconds left over from 1500 make 1.1 seconds. The full
    // second is carried, 10 + 1 + 1 = 12, and 100000000 nanoseconds remain.
    const timespec deadline = Solvik::Sync::MacEvent<false>::Deadline(start, 1500);
    EXPECT_EQ(deadline.tv_sec, 12);
    EXPECT_EQ(deadline.tv_nsec, 100000000);

    Solvik::Sync::MacEvent<false> waitable;
    waitable.Init();
    // True means that the time ran out. The signal below is given before the second wait begins,
    // so the event has to remember it for that wait to return false.
    EXPECT_TRUE(waitable.MyWaitOnConditionFunction(300));
    waitable.SignalThreadUsingCondition(false);
    EXPECT_FALSE(waitable.MyWaitOnConditionFunction(50));

    // A tick is 100 nanoseconds, so an hour has 36000000000 of them and six hours have
    // 216000000000.
    EXPECT_DOUBLE_EQ(Utility::TimeSpan(216000000000LL).TotalHours(), 6.0);
    EXPECT_GT(Utility::DateTime::Now().Ticks(), Utility::DateTime::TicksTo1970);
}

TEST(FileObjects, SizeLeftMemoryReadsAndErrors)
{
    TempUserDataFolder folder;
    WriteWholeFile(folder.File("f"), std::string(100, 'z'));
    QuibFiles::CFile file;
    file.Open(folder.File("f"), QuibFiles::GENERIC_READ, 0);
    file.Seek(40, 0);
    EXPECT_EQ(file.GetSizeLeft(), 60);
    EXPECT_EQ(file.GetCurrentPosition(), 40);

    char ten[10] = {};
    char out[20];
    QuibFiles::CMemoryFile memory(ten, 10);
    // A read past the end delivers what is left, 10 of the 20 bytes, and the next one reports 0
    // instead of failing.
    EXPECT_EQ(memory.Read(out, 20), 10);
    EXPECT_EQ(memory.Read(out, 20), 0);

    QuibFiles::CMemoryFile growing(nullptr, QuibFiles::CMemoryFile::UnknownSize);
    growing.Write("12345", 5);
    growing.Write("6789abc", 7);
    // The size counts the bytes written, 5 + 7, and not the memory set aside for them.
    EXPECT_EQ(growing.GetSize(), 12);
    EXPECT_EQ(std::string(growing.GetBuffer(), 12), "123456789abc");
    std::free(growing.GetBuffer());

    QuibFiles::CFile missing;
    // Written out instead of EXPECT_THROW because the message is checked too; reaching the line
    // after Open is a failure.
    try {
        missing.Open(folder.File("none"), QuibFiles::GENERIC_READ, 0);
        ADD_FAILURE();
    } catch (const SolvikException& e) {
        EXPECT_EQ(e.GetText(), "Error opening file: " + folder.File("none"));
    }
    EXPECT_THROW(QuibFiles::CreateFile(folder.File("g"), QuibFiles::GENERIC_WRITE, 0, nullptr, 1, 0, nullptr),
                 SolvikException);
}
