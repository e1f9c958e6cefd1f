#pragma once

#include <string>

namespace Solvik {

extern const char* const PathSeparatorString; // "/"

namespace Path {
std::string DirectorySeparator();
} // namespace Path

} // namespace Solvik
