// Compiled into every test program, whatever main it has: the desktop's
// limits are taken before main runs.
#include "DesktopLimits.h"

namespace {

const bool g_desktopLimits = (vl::test::takeDesktopLimits(), true);

} // namespace
