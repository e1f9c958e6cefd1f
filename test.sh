#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UBSan) and runs every test offscreen. The exit code is ctest's.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${VL_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DVL_SANITIZE=ON \
    -DVL_BUILD_TESTS=ON \
    -DVL_BUILD_BENCH=ON
cmake --build "$build_dir" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
exec ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
