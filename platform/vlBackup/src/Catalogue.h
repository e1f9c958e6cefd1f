#pragma once

// The English text catalogue shipped beside the library: one "KEY=text" per
// line, "#" starts a comment line, "\n" and "\\" escape a line break and a
// backslash. Keys are looked up exactly; an unknown key has the empty text.

#include <filesystem>
#include <string>
#include <unordered_map>

namespace vl::engine {

class Catalogue
{
public:
    // The catalogue file's name beside the library.
    static constexpr char kFileName[] = "vlBackup_en.txt";

    // Reads `file`; entries of an earlier load are dropped. False when it cannot be read.
    bool load(const std::filesystem::path& file);
    // Reads the shipped catalogue beside the library, once.
    void ensureLoaded();

    // The text of `key`: an override first, then the catalogue, else empty.
    [[nodiscard]] const std::wstring& text(const std::wstring& key) const;
    [[nodiscard]] bool contains(const std::wstring& key) const;

    void setOverride(const std::wstring& key, std::wstring text);
    void clearOverrides();

    // The folder of the loaded library (where the catalogue ships).
    static std::filesystem::path libraryFolder();

private:
    std::unordered_map<std::wstring, std::wstring> m_texts;
    std::unordered_map<std::wstring, std::wstring> m_overrides;
    bool m_loaded = false;
};

// One catalogue line as key and text; false for blank, comment or malformed lines.
bool parseCatalogueLine(const std::string& line, std::wstring& key, std::wstring& text);

} // namespace vl::engine
