#pragma once

#include "core/CommandLineParser.h"

#include <QString>

namespace vl::core {

// Process-wide start and end of the application.
class VlApplication
{
public:
    VlApplication() = delete;

    // Version, ".", build; empty until start-up has set it.
    [[nodiscard]] static const QString& getVersionNumber();
    static void setVersionNumber(const QString& version, const QString& build);

    // Ends the program: stops the current line's engine (unless `force`, the
    // drive was unplugged), tears down the three engines, tidies the marker
    // (unless `force`) and leaves the event loop.
    static void quit(bool force);

    // True once any quit has been asked for.
    [[nodiscard]] static bool isQuitRequested();

    // Moves the data-folder marker to the install path when the program ran
    // from another folder.
    static void removeUnusedFolder();

    // The parsed command line; filled once at start-up.
    static vl::parser::CommandLineParser commandLine;

private:
    static QString versionNumber;
};

} // namespace vl::core
