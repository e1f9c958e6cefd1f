/*
 * Locates the engines' data folder, parses a settings file into a key-to-value map and answers
 * questions from that map. The lookups take the map as an argument, keep nothing between calls and
 * never go back to the file. A home from any of the three sources passes through homeProblem, so
 * the result holds either a checked path or a reason.
 */
#include "EngineSettings.h"

#include "GuardedFile.h"
#include "Script.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace vl::scripting {

// A variable set to the empty string counts as unset. With only HOME=/home/ann the result is
// /home/ann/.local/share/VelmoraEngine. Nothing is created here.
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
    // A few lines written by hand: a pipe or a huge file there is no setting.
    constexpr std::uint64_t kMostSettingsBytes = 1 << 20;
    // Only the bytes are taken: a missing, oversized or unreadable file leaves them empty and so
    // gives an empty map, with no error reported.
    std::istringstream in(guarded::read(file, kMostSettingsBytes).bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        // The first "=" splits, so "home=/srv/a=b" gives "/srv/a=b". Keys are not trimmed ("home
        // =" is another key), and a repeated key keeps its last value.
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

namespace {

// Why `home` cannot be backed up, or nothing.
std::string homeProblem(const std::string& home)
{
    // Tested first, since a system call would stop at the NUL and look at a shorter path.
    if (home.find('\0') != std::string::npos)
        return "its name holds a NUL character";
    if (!isUtf8(home))
        return "its name is not UTF-8";
    if (!isXmlUtf8(home))
        return "its name holds a control character";
    if (!std::filesystem::path(home).is_absolute())
        return "it is not an absolute path";
    std::error_code error;
    const auto status = std::filesystem::status(home, error);
    if (!std::filesystem::exists(status))
        return "it does not exist";
    if (!std::filesystem::is_directory(status))
        return "it is not a folder";
    return {};
}

} // namespace

PersonsHome personsHome(const EngineSettings& settings)
{
    std::string home;
    std::string source;
    if (const auto chosen = settings.find("home"); chosen != settings.end()) {
        home = chosen->second;
        // The parenthesis opened here is closed where the problem is reported. An empty "home="
        // still counts as chosen and is refused, not passed over.
        source = "The home folder set in engine.ini (home=";
    } else if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
        source = "The home folder (HOME=";
    } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
        home = user->pw_dir;
        source = "The home folder (";
    } else {
        return { {}, "No home folder is known" };
    }
    if (std::string problem = homeProblem(home); !problem.empty())
        return { {}, source + home + ") cannot be used: " + problem };
    return { std::filesystem::path(home).lexically_normal(), {} };
}

std::string campaignAddress(const EngineSettings& settings)
{
    const auto chosen = settings.find("campaign");
    if (chosen == settings.end())
        return {};
    std::string address = chosen->second;
    // readEngineSettings keeps trailing blanks, so they are dropped here; a blank left inside the
    // address refuses it.
    while (!address.empty() && std::isspace(static_cast<unsigned char>(address.back())))
        address.pop_back();
    const auto startsWith = [&address](const char* scheme) { return address.rfind(scheme, 0) == 0; };
    const bool web = startsWith("http://") || startsWith("https://");
    return web && address.find_first_of(" \t") == std::string::npos ? address : std::string();
}

} // namespace vl::scripting
