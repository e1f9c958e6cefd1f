#pragma once

#include "core/CommandLineParser.h"

#include <QString>

namespace vl::core {

// Process-wide start and end of the application.
class VlApplication
{
public:
    VlApplication() = delete;

    // Makes the application object (quitting on last window closed off),
    // runs start-up and the event loop. 0 after a normal end of the loop, 1
    // when start-up failed or a quit came before the loop.
    static int exec(const QString& productId, const QString& version, const QString& build, int argc, char** argv);
    // Start-up and the event loop inside an existing application object.
    // Start-up makes the application controller, so these two are built with
    // the controllers (controller/VlApplicationExec.cpp); a window factory
    // must be installed first.
    static int startUp(const QString& productId, const QString& version, const QString& build, int argc, char** argv);

    // Version, ".", build; empty until start-up has set it.
    [[nodiscard]] static const QString& getVersionNumber();
    static void setVersionNumber(const QString& version, const QString& build);

    // Ends the program: stops the current line's engine (unless `force`, the
    // drive was unplugged), tears down the three engines, tidies the marker
    // (unless `force`) and leaves the event loop. Only the first call does so.
    static void quit(bool force);

    // True once any quit has been asked for.
    [[nodiscard]] static bool isQuitRequested();
    // Forgets an earlier quit, for a new start inside the same process (tests).
    static void resetQuitRequest();

    // Moves the data-folder marker to the install path when the program ran
    // from another folder.
    static void removeUnusedFolder();

    // The parsed command line; filled once at start-up.
    static vl::parser::CommandLineParser commandLine;

private:
    static QString versionNumber;
};

} // namespace vl::core
