/*
 * Works out the data folder and the pipes folder, records the arguments it was started with, then
 * hands over to the service, whose Run gives the exit code; a failed Start gives 2.
 */
#include "StandInService.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

// arkelio --noStatus --daemon [--noLogging] [--dataFolder folder]
// Stays in the foreground with --daemon, so that its starter sees it end.
int main(int argc, char** argv)
{
    std::string dataFolder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dataFolder") == 0 && i + 1 < argc)
            dataFolder = argv[++i];
    }
    // With no folder on the command line, ARKELIOHOME comes before HOME: HOME=/home/u alone gives
    // /home/u/.Arkelio.
    if (dataFolder.empty()) {
        const char* home = std::getenv("ARKELIOHOME");
        if (!home)
            home = std::getenv("HOME");
        dataFolder = std::string(home ? home : "") + "/.Arkelio";
    }
    ::mkdir(dataFolder.c_str(), 0700);
    const char* pipes = std::getenv("ARKELIO_PIPES_FOLDER");
    StandInService service(dataFolder, pipes && *pipes ? pipes : "/tmp");
    {
        std::ofstream arguments(dataFolder + "/standin-arguments", std::ios::trunc);
        for (int i = 0; i < argc; ++i)
            arguments << argv[i] << '\n';
    }
    if (!service.Start())
        return 2;
    return service.Run();
}
