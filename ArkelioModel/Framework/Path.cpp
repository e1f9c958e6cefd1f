/*
 * Supplies the path separator, a forward slash, as a constant and as a string.
 */
#include "ArkelioModel/Framework/Path.h"

namespace Solvik {

const char* const PathSeparatorString = "/";

std::string Path::DirectorySeparator()
{
    return PathSeparatorString;
}

} // namespace Solvik
