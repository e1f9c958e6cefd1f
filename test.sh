#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UBSan) and runs every test offscreen. The exit code is ctest's.
# VL_TEST_STEP=build or =run does only that half, without the install check
# (.ci/run does the check once, and builds beside the ThreadSanitizer build).
set -euo pipefail
cd "$(dirname "$0")"

step=${VL_TEST_STEP:-all}
build_dir=${VL_TEST_BUILD_DIR:-build-test}

if [[ "$step" == all ]]; then
    ./scripts/install-deps.sh
fi

if [[ "$step" != run ]]; then
    # Line tables are all a sanitizer's report needs; full debug information
    # costs about a fifth of the build's time.
    cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
        -DVL_SANITIZE=ON \
        -DVL_BUILD_TESTS=ON \
        -DVL_BUILD_BENCH=ON
    cmake --build "$build_dir" --parallel "$(nproc)"
fi

if [[ "$step" != build ]]; then
    export QT_QPA_PLATFORM=offscreen
    exec ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
fi
