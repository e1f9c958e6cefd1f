#pragma once

// What both stand-in engines read of the machine: the engines' data folder,
// their settings file in it ("engine.ini", key=value lines) and the person's
// home, which that file may point elsewhere ("home=/absolute/folder").

#include <filesystem>
#include <map>
#include <string>

namespace vl::scripting {

using EngineSettings = std::map<std::string, std::string>;

// $XDG_DATA_HOME (or ~/.local/share) / VelmoraEngine.
std::filesystem::path defaultEngineFolder();

// The file's key=value lines, each value as it stands up to the line's end
// (paths may hold any character); a missing file gives none.
EngineSettings readEngineSettings(const std::filesystem::path& file);

// The home the engines back up: the settings' "home" when there is one;
// else $HOME; else the user's entry in the password database. A home that
// cannot be used (a setting that is not an existing absolute folder, a
// name that is not UTF-8) leaves the path empty and says why in `problem`
// (English): an unusable setting never falls back to another home.
struct PersonsHome {
    std::filesystem::path path;
    std::string problem;
};
PersonsHome personsHome(const EngineSettings& settings);

// The settings' "campaign": the web page of a marketing campaign the engine
// announces at its start, when it is an http(s) address; else empty.
std::string campaignAddress(const EngineSettings& settings);

} // namespace vl::scripting
