#pragma once

#include <QString>

namespace vl::view {

// Opens a web address that the engine or the branding handed us in the
// desktop's browser, only when it is an absolute https address with a host;
// anything else opens nothing. True when it was handed on.
bool openOnlineLink(const QString& address);

} // namespace vl::view
