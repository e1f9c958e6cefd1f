// Sanitizer settings compiled into every test program, so they hold however
// the program is started (CTest, a debugger, by hand).
#ifndef VL_LSAN_SUPPRESSIONS
#error "VL_LSAN_SUPPRESSIONS must name the suppressions file"
#endif
// A program's own additions, each starting with ':'.
#ifndef VL_ASAN_EXTRA_OPTIONS
#define VL_ASAN_EXTRA_OPTIONS ""
#endif

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1" VL_ASAN_EXTRA_OPTIONS;
}

const char* __lsan_default_options()
{
    return "suppressions=" VL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

}

#if defined(__SANITIZE_THREAD__)
#include <cstdlib>

namespace {

// With TZ unset, every tzset() (Qt calls it for local times, on any thread)
// frees and copies again the C library's own copy of the zone's name, under
// the library's lock, which ThreadSanitizer cannot see. Named as the default
// it is (Qt reads ":/etc/localtime" as the system's zone), before any thread
// starts, the library keeps its copy: a zone changed while threads run is
// still reported.
const bool g_zoneNamed = ::setenv("TZ", ":/etc/localtime", 0) == 0;

} // namespace
#endif
