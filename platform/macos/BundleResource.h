#pragma once

#include <functional>
#include <string>

namespace vlmac {

// CFBundleCopyResourceURL(CFBundleGetMainBundle(), name, type, no sub-folder)
// made into a path: the file "<name>.<type>" in the main bundle's resources
// folder. On Linux the main bundle is the one around the running executable
// (<App>.app/Contents/MacOS/<exe> -> <App>.app/Contents/Resources). Empty when
// the bundle holds no such resource.
std::string bundleResourcePath(const std::string& name, const std::string& type);

// Tests replace the service through this handler; an empty one restores the platform.
using BundleResourceHandler = std::function<std::string(const std::string& name, const std::string& type)>;
void setBundleResourceHandler(BundleResourceHandler handler);

} // namespace vlmac
