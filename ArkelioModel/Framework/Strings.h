#pragma once

#include <string>

namespace Solvik::Strings {

// Every occurrence of `what`, found left to right, replaced by `with`; the text
// unchanged when `what` equals `with` (or is empty).
std::string Replace(const std::string& text, const std::string& what, const std::string& with);

} // namespace Solvik::Strings
