#pragma once

#include <QString>

namespace vl::core {

// Where the program runs from and keeps its data.
class InstallPathSingleton
{
public:
    InstallPathSingleton() = delete;

    // The running program; inside a bundle, the bundle itself. Native separators.
    [[nodiscard]] static QString getCurrentExecutablePath();
};

} // namespace vl::core
