#!/usr/bin/env bash
# Builds the screenshot renderer and renders every window that exists, in
# both product lines, on the stand-in engine's English texts, offscreen on a
# 1280 x 1024 screen and on a 1024 x 600 one (below 768 px, where frames drop
# their header and footer), into FOLDER (default: screenshots/):
#   <Class>-<line>-<state>-<screen>.png, such as MessageDialog-backup-quit-1280.png
# Windows with empty, key or placeholder texts, cut-off texts or nothing on
# them are reported and make the script fail.
set -euo pipefail

folder=$(realpath -m "${1:-screenshots}")
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build_dir=${VL_SCREENSHOTS_BUILD_DIR:-build-screenshots}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF
cmake --build "$build_dir" --target vl_screenshots --parallel "${VL_JOBS:-$(nproc)}"

mkdir -p "$folder"
status=0
for screen in 1280x1024 1024x600; do
    "$build_dir/scripts/screenshots/vl_screenshots" --screen "$screen" --out "$folder" || status=1
done
exit "$status"
