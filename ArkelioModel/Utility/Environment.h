#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <string>

namespace ArkelioNative::Utility {

// The user data folder chosen by the host; empty means the default folder.
ARKELIO_API extern std::string customUserDataFolder;

// Where the library keeps its files.
class Environment
{
public:
    // "ARKELIOHOME" when set, else "HOME", else the empty string.
    static std::string GetHomeFolder();
    // customUserDataFolder, or the home folder + "/." + the program name;
    // created (mode 0700) whenever it is asked for.
    static std::string GetUserDataFolder();
    // "ARKELIO_PIPES_FOLDER" when set, else the temporary folder.
    static std::string GetPipesFolder();
    static std::string GetComputerName();
    static std::string GetPlatformName() { return "Darwin"; }
    static std::string GetLangParameterFromLcid();
    static std::string GetInternetCacheFolder();
};

} // namespace ArkelioNative::Utility
