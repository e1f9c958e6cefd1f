/*
 * Finds the folders and the computer name the library works with, from environment variables, the
 * user database and the system. The user data folder builds on the home folder unless the host has
 * set customUserDataFolder, which is read afresh on each call.
 */
#include "ArkelioModel/Utility/Environment.h"

#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace ArkelioNative::Utility {

std::string customUserDataFolder;

std::string Environment::GetHomeFolder()
{
    // An empty variable names no folder: the data folder would land in "/".
    if (const char* home = std::getenv("ARKELIOHOME"); home && *home)
        return home;
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The user database is the last resort, for a process started without either variable.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

std::string Environment::GetUserDataFolder()
{
    std::string folder = customUserDataFolder;
    if (folder.empty())
        folder = Solvik::FileNames::ComposePath(
            GetHomeFolder(), std::string(".") + BuildConfiguration::ProgramNameNonLocalized);
    // Runs on every call, so a folder deleted in the meantime is created again before its path is
    // returned.
    Solvik::FileNames::CreateDirectory(folder);
    return folder;
}

std::string Environment::GetPipesFolder()
{
    // Inherited by the service, so both ends meet in the same folder.
    if (const char* folder = std::getenv("ARKELIO_PIPES_FOLDER"); folder && *folder)
        return folder;
    return Solvik::FileNames::GetTempFolder();
}

std::string Environment::GetComputerName()
{
    char name[500];
    std::memset(name, 0, sizeof name);
    std::strcpy(name, "Unknown");
    // A failed call may leave the buffer changed, hence the second "Unknown". A cut-off name may
    // lack its terminator, which the last byte supplies.
    if (gethostname(name, sizeof name - 1) != 0)
        std::strcpy(name, "Unknown");
    name[sizeof name - 1] = '\0';
    return name;
}

std::string Environment::GetLangParameterFromLcid() { return "en-US"; }

std::string Environment::GetInternetCacheFolder() { return std::string(); }

} // namespace ArkelioNative::Utility
