#include "EngineSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vl::scripting {

std::filesystem::path defaultEngineFolder()
{
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "VelmoraEngine";
}

EngineSettings readEngineSettings(const std::filesystem::path& file)
{
    EngineSettings settings;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

std::filesystem::path personsHome(const EngineSettings& settings)
{
    if (const auto chosen = settings.find("home"); chosen != settings.end()) {
        const std::filesystem::path home(chosen->second);
        std::error_code error;
        if (home.is_absolute() && std::filesystem::is_directory(home, error))
            return home.lexically_normal();
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

std::string campaignAddress(const EngineSettings& settings)
{
    const auto chosen = settings.find("campaign");
    if (chosen == settings.end())
        return {};
    std::string address = chosen->second;
    while (!address.empty() && std::isspace(static_cast<unsigned char>(address.back())))
        address.pop_back();
    const auto startsWith = [&address](const char* scheme) { return address.rfind(scheme, 0) == 0; };
    const bool web = startsWith("http://") || startsWith("https://");
    return web && address.find_first_of(" \t") == std::string::npos ? address : std::string();
}

} // namespace vl::scripting
