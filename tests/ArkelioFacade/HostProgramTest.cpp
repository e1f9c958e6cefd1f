#include "ArkelioFacade/CrawlerFacade.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using ArkelioNative::CrawlerFacade;

// Start, command, read statistics and a backup cycle, stop: the way a host
// program drives the service, through the exported interface only.
TEST(HostProgram, StartsCommandsReadsAndStopsTheService)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    ::setenv("ARKELIO_PIPES_FOLDER", folder.c_str(), 1);

    int major = 0, minor = 0, revision = 0;
    CrawlerFacade::GetVersionNumber(&major, &minor, &revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 100);
    EXPECT_EQ(CrawlerFacade::GetBuildNumber(), 1308);
    ASSERT_TRUE(CrawlerFacade::InitializeArkelio(false, folder.c_str()));

    long long backedUp = -1, toScan = -1;
    CrawlerFacade::GetBackupProgressStats(&backedUp, &toScan);
    EXPECT_EQ(backedUp, 0);
    EXPECT_EQ(toScan, 0);
    CrawlerFacade::SetSizeExcludeFilter(5000000000LL);
    std::string service = ARKELIO_STANDIN_PATH;
    ASSERT_TRUE(CrawlerFacade::LaunchArkelio(false, false, service.data(), false));
    for (int i = 0; i < 50; ++i) {
        if (std::filesystem::exists(folder + "/standin-journal"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CrawlerFacade::NotifyServiceToWriteToPipe();
    CrawlerFacade::NotifyServiceToWriteToPipe(); // one receive thread only

    EXPECT_TRUE(CrawlerFacade::Pause());
    ArkelioNative::IBackupCycle* cycle = CrawlerFacade::GetBackupCycle(42);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetStatistics().numFilesSuccess, 42);
    EXPECT_EQ(cycle->GetFileSize(-1), -1);
    EXPECT_EQ(cycle->GetFileSize(cycle->GetNumFailures()), -1);
    EXPECT_EQ(cycle->GetResultCode(cycle->GetNumFailures()), 0);
    cycle->Destroy();
    EXPECT_GE(CrawlerFacade::GetNumBackupCycles(), 0);

    char name[8];
    CrawlerFacade::GetLogFilename(name, sizeof name); // cut to the buffer
    EXPECT_EQ(std::string(name).size(), sizeof name - 1);

    CrawlerFacade::StopArkelio();
    EXPECT_EQ(CrawlerFacade::GetBackupCycle(1), nullptr); // no reply is a failure, not an empty cycle
    CrawlerFacade::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
