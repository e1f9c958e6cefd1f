#include "ArkelioModel/Framework/Strings.h"

namespace Solvik::Strings {

std::string Replace(const std::string& text, const std::string& what, const std::string& with)
{
    if (what == with || what.empty())
        return text;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        result.append(text, from, at - from);
        result += with;
        from = at + what.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

} // namespace Solvik::Strings
