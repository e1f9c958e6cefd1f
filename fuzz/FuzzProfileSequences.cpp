// Sequences of steps on one profile shared by two computers through one
// drive (ProfileSequence.h), one input byte a step; every check holds after
// every step, or the target stops with the steps and what failed.
#include "ProfileSequence.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Long enough for any week's order of steps; each step's waits are bounded,
// so an input's run is too (a minute or two on a loaded machine at most).
constexpr std::size_t kMostSteps = 64;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_profile_sequences";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureApplication();
    const std::string failure = vl::sequence::run(data, std::min(size, kMostSteps), VL_SECOND_ENGINE);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_profile_sequences: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
