#pragma once

#include <functional>
#include <string>

namespace vlmac {

// NSWorkspace's openFile: opens a file or folder with its application.
// On Linux through xdg-open, started without a shell; false when it could not start.
bool openFile(const std::string& path);

// NSRunAlertPanel with one button; on Linux the title and message go to
// standard error, as there is no window system the library may assume.
void alertPanel(const std::string& title, const std::string& message, const std::string& button);

using OpenFileHandler = std::function<bool(const std::string&)>;
void setOpenFileHandler(OpenFileHandler handler);
using AlertPanelHandler = std::function<void(const std::string&, const std::string&, const std::string&)>;
void setAlertPanelHandler(AlertPanelHandler handler);

} // namespace vlmac
