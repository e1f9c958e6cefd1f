/*
 * Replaces substrings and masks secret values in text. Both functions scan from left to right and
 * build a new string, leaving the input untouched.
 */
#include "ArkelioModel/Framework/Strings.h"

namespace Solvik::Strings {

std::string Replace(const std::string& text, const std::string& what, const std::string& with)
{
    // An empty pattern would match at the same position for ever, as from would not advance.
    if (what == with || what.empty())
        return text;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        result.append(text, from, at - from);
        result += with;
        // The search goes on behind the match, so inserted text is not searched again: replacing
        // "a" by "aa" in "aba" gives "aabaa".
        from = at + what.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

std::string MaskSecrets(const std::string& text)
{
    static const char* const secrets[] = { "pw", "p", "token" };
    static const char* const separators = "&?;\r\n \t";
    std::string masked;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string::npos) {
            const std::string name = piece.substr(0, equals);
            for (const char* secret : secrets) {
                // The whole name must match, case included: "p=1&top=2" becomes "p=***&top=2".
                if (name == secret)
                    piece = name + "=***";
            }
        }
        masked += piece;
        if (end < text.size())
            masked += text[end];
        start = end + 1;
    }
    return masked;
}

} // namespace Solvik::Strings
