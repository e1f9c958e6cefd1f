/*
 * Turns the lines of a text file into a table of keys and texts and answers lookups from it.
 * Loading parses line by line into one map; overrides sit in a second map, which lookups ask first
 * and loading leaves alone. The shipped file is found from the path of the binary that holds this
 * code. No lock is taken here, so callers that share a catalogue between threads must hold their
 * own.
 */
#include "Catalogue.h"

#include "Script.h"

#include <dlfcn.h>

#include <fstream>

namespace vl::engine {

namespace {

const std::wstring kEmpty;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string unescaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool parseCatalogueLine(const std::string& line, std::wstring& key, std::wstring& text)
{
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#')
        return false;
    const auto equals = content.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string rawKey = trimmed(content.substr(0, equals));
    if (rawKey.empty())
        return false;
    key = scripting::wideFromUtf8(rawKey);
    // Trimmed before unescaping, so a tab written as \t at either end survives. The split is at
    // the first equals sign: "A=b=c" gives the key "A" and the text "b=c".
    text = scripting::wideFromUtf8(unescaped(trimmed(content.substr(equals + 1))));
    return true;
}

bool Catalogue::load(const std::filesystem::path& file)
{
    m_texts.clear();
    // Set before the file is opened, so ensureLoaded does not try again after a failed read.
    m_loaded = true;
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    std::wstring key;
    std::wstring text;
    while (std::getline(in, line)) {
        // A key that appears twice keeps its last text.
        if (parseCatalogueLine(line, key, text))
            m_texts[key] = text;
    }
    return true;
}

void Catalogue::ensureLoaded()
{
    if (!m_loaded)
        load(libraryFolder() / kFileName);
}

const std::wstring& Catalogue::text(const std::wstring& key) const
{
    if (auto it = m_overrides.find(key); it != m_overrides.end())
        return it->second;
    if (auto it = m_texts.find(key); it != m_texts.end())
        return it->second;
    return kEmpty;
}

bool Catalogue::contains(const std::wstring& key) const { return m_overrides.count(key) || m_texts.count(key); }

void Catalogue::setOverride(const std::wstring& key, std::wstring text) { m_overrides[key] = std::move(text); }

void Catalogue::clearOverrides() { m_overrides.clear(); }

std::filesystem::path Catalogue::libraryFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<const void*>(&Catalogue::libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

} // namespace vl::engine
