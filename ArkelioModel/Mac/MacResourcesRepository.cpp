/*
 * Supplies the numbered interface texts and finds the folder that holds the CA file. A
 * MacResourcesRepository fills its table once, when it is made, and fills in the program name and
 * base domain anew at each lookup, so the table keeps the raw markers. InitResources installs one
 * repository for the process, and UIResourcesManager is the way the rest of the library reaches
 * it. GetBundleResourcesFolder stands apart from the texts and shares no state with them.
 */
#include "ArkelioModel/Mac/MacResourcesRepository.h"

#include "ArkelioModel/Framework/Strings.h"
#include "ArkelioModel/UIProcess/BuildConfiguration.h"
#include "ArkelioModel/UIProcess/UIResourcesManager.h"
#include "platform/macos/BundleResource.h"

#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

std::map<int, std::string> GetLocalizableResources(const std::string&)
{
    // A text's position here is its id, counted from 1: "Start" is id 7, and ids 36 and 37 are the
    // two labels of the backup progress line. Inserting or removing an entry shifts the ids after
    // it, so new texts belong at the end. Equal texts, such as ids 68 and 70, are separate entries
    // on purpose of their ids.
    static const char* const texts[] = {
        "Warning: probelm with HTTPS Certificate",
        "%%PROGRAMNAME%% Status",
        "You can access any of your files from any computer typing www.%%ARKELIO_WEBSITE_BASE%% in your browser",
        "Drag a file into the %%PROGRAMNAME%% Dock icon to activate secure file sharing",
        "Browse your online files. You can access all of your computers where %%PROGRAMNAME%% is installed.",
        "You can start using %%PROGRAMNAME%% right now",
        "Start",
        "Stop",
        "Choose which folders %%PROGRAMNAME%% will backup.",
        "A new version of the %%PROGRAMNAME%% client is available.",
        "Installing the new version is higly recommended but not mandatory.",
        "The update fixes important issues and is required to continue using the service. Please follow the "
        "instructions to automatically update the program.",
        "The current version is up to date",
        "%%PROGRAMNAME%% encountered an error checking for updates",
        "Very Slow Backup",
        "Slow Backup",
        "Medium Backup",
        "Fast Backup",
        "Very Fast Backup",
        "Auto",
        "Fast Internet",
        "Average Internet",
        "Slow Internet",
        "Account Problem",
        "Invalid Login",
        "Invalid Password",
        "Account Expired",
        "Account Full",
        "Manually Queued",
        "Purchase Now!",
        "Starting",
        "Running",
        "Suspending",
        "Completed",
        "Aborted",
        "File Is Backed Up",
        "Files To Scan",
        "Transferring",
        "TurboUploaded",
        "Uploaded",
        "Suspended",
        "Server Error Message",
        "Transfer Error",
        "File Not Found",
        "Unable to access file",
        "Server internal error",
        "Skipped",
        "Unknown Error",
        "Network Down",
        "Error authenticating with Proxy server",
        "Server in maintenance mode",
        "Permanent Failure",
        "Will Try Later",
        "For a faster backup %%PROGRAMNAME%% will exclude files bigger than 200 Mb. You can manually upload excluded "
        "files dragging on the %%PROGRAMNAME%% dock icon",
        "Stopped",
        "Control Panel",
        "Backup Suspended",
        "Ready To Backup",
        "File is not in backup queue",
        "File is up to date",
        "New backup cycle",
        "Unknown",
        "Days",
        "Day",
        "Hours",
        "Suspending backup according to schedule",
        "Resuming backup according to schedule",
        "Backup Complete",
        "Backup in Progress",
        "Backup Complete",
        "Handshake error",
        "Problem with user account",
        "Backup Completed",
    };
    // Adjacent string literals join into one entry, so a forgotten comma would merge two texts and
    // shift the later ids. The count catches that at compile time.
    static_assert(sizeof texts / sizeof texts[0] == 73, "the table holds ids 1 to 73");
    std::map<int, std::string> table;
    int id = 1;
    for (const char* text : texts)
        table.emplace(id++, text);
    return table;
}

// The table is built from the language member, which works because the class declares language
// before table and members are initialised in that order.
MacResourcesRepository::MacResourcesRepository() : table(GetLocalizableResources(language)) {}

std::string MacResourcesRepository::GetResource(int id)
{
    std::string text;
    {
        // Looking up an unknown id with [] inserts an entry, so even a lookup changes the map and
        // needs the lock. The text is copied out, which lets the replacements below run without
        // holding it.
        std::lock_guard<std::mutex> lock(mutex);
        text = table[id];
    }
    text = Solvik::Strings::Replace(text, "%%PROGRAMNAME%%", ArkelioNative::BuildConfiguration::ProgramNameNonLocalized);
    return Solvik::Strings::Replace(text, "%%ARKELIO_WEBSITE_BASE%%", ArkelioNative::BuildConfiguration::BaseServer());
}

void InitResources()
{
    static std::once_flag once;
    // Callers that arrive together wait here until the first one has set the repository, so a
    // lookup after InitResources finds it in place.
    std::call_once(once, [] {
        ArkelioNative::UIResourcesManager::Instance().SetRepository(std::make_unique<MacResourcesRepository>());
    });
}

std::string GetBundleResourcesFolder()
{
    // The folder is the file's path up to and including the last slash: "/A/Resources/cacert.pem"
    // gives "/A/Resources/".
    const std::string path = vlmac::bundleResourcePath("cacert", "pem");
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        return path.substr(0, slash + 1);
    // A host without a bundle: the user's own folder, as for any resource
    // that cannot be found. An empty text would make the home folder "/".
    std::string home;
    // HOME counts only as an absolute path. A relative, empty or unset value falls through to the
    // password database entry of the real user id.
    if (const char* variable = std::getenv("HOME"); variable && *variable == '/')
        home = variable;
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        home = entry->pw_dir;
    // CheckInitialize leaves ARKELIOHOME alone when it gets an empty text.
    if (home.empty())
        return std::string();
    // Exactly one slash ends the result: "/Users/x" becomes "/Users/x/", while "/" stays as it is.
    return home.back() == '/' ? home : home + "/";
}
