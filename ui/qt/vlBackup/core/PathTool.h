#pragma once

#include <QFileInfo>

namespace vl::core {

// Finds the program file inside an application bundle.
class PathTool
{
public:
    PathTool() = delete;

    // The first executable entry of the bundle's "Contents/MacOS", by name
    // without regard to case; the bundle itself when there is none.
    [[nodiscard]] static QFileInfo getExecutableFile(QFileInfo bundle);
};

} // namespace vl::core
