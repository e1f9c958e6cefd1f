#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need.
# Idempotent: asks dpkg what is missing and installs only that.
# With --fuzz (or VL_FUZZ=ON in the environment) also clang and its libFuzzer
# runtime, for the -DVL_FUZZ=ON build of fuzz/.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config binutils
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-svg-dev breeze-icon-theme fonts-dejavu-core
    qt6-webengine-dev
    libboost-serialization-dev
    libssl-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth xdotool libxcb1-dev
    dbus-daemon at-spi2-core
)

if [[ "${1:-}" == "--fuzz" || "${VL_FUZZ:-}" == "ON" ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
