#pragma once

#include <string>
#include <vector>

namespace Solvik::Strings {

// Every occurrence of `what`, found left to right, replaced by `with`; the text
// unchanged when `what` equals `with` (or is empty).
std::string Replace(const std::string& text, const std::string& what, const std::string& with);

// `text` with the value of every "pw=", "p=" and "token=" pair replaced by
// "***". A pair starts the text or follows "&", "?", ";", a line end or a blank.
std::string MaskSecrets(const std::string& text);

// The pieces between separators, empty pieces left out.
template <class Char> std::vector<std::basic_string<Char>> Split(const std::basic_string<Char>& text, Char separator)
{
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::basic_string<Char>::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace Solvik::Strings
