#!/usr/bin/env bash
# Installs what is missing, builds the application (Release) and starts it on
# the stand-in engine with a demo data folder and a demo drive folder under
# $XDG_DATA_HOME/VelmoraDemo. `./run.sh --sync` starts the sync line,
# `./run.sh --manager` the tray agent; other arguments go to the program. Without a display it runs under xvfb-run.
set -euo pipefail
# The demo folder as an absolute path, taken before the cd below: a relative
# XDG_DATA_HOME means the folder where this script was started, and the
# engine's settings file takes absolute paths only.
data_home=${XDG_DATA_HOME:-${HOME:-}/.local/share}
[[ $data_home == /* ]] || data_home="$PWD/$data_home"
cd "$(dirname "$0")"

line=backup
arguments=()
for argument in "$@"; do
    case "$argument" in
        --sync) line=sync ;;
        --manager) line=manager ;;
        *) arguments+=("$argument") ;;
    esac
done

./scripts/install-deps.sh

build_dir=${VL_RUN_BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "${VL_BUILD_JOBS:-$(nproc)}" --target VelmoraBackup VelmoraSync VelmoraSyncDemo

# The demo folder: the engine's data, the drive folder, the documents and
# the engines' settings file, which keeps what the person set in it. The
# program starts in the demo's home, as a desktop starts it in the person's.
demo="$data_home/VelmoraDemo"
start_folder=$(./scripts/prepare-demo.sh "$demo")
build_dir=$(cd "$build_dir" && pwd)

if [[ $line == sync ]]; then
    # The sync program on the scripted twin of libvlSync (the shipped one
    # answers constants): a sync engine that keeps its profiles on the drive
    # and synchronises the person's home there, here the demo's documents,
    # named in the engines' settings file.
    program="$build_dir/demo/VelmoraSync.app/Contents/MacOS/VelmoraSync"
elif [[ $line == manager ]]; then
    # The tray agent is the backup program under a "...Manager.app" bundle
    # name. It watches the engine's "drives" folder: each folder there is a
    # plugged drive, and the prepared one, KEY, holds a copy it launches.
    # What was set up on KEY stays; only the copies are renewed.
    rm -rf "$demo/VelmoraBackupManager.app" "$demo/VelmoraEngine/drives/KEY/VelmoraBackup.app"
    cp -a "$build_dir/VelmoraBackup.app" "$demo/VelmoraBackupManager.app"
    mkdir -p "$demo/VelmoraEngine/drives/KEY"
    cp -a "$build_dir/VelmoraBackup.app" "$demo/VelmoraEngine/drives/KEY/VelmoraBackup.app"
    program="$demo/VelmoraBackupManager.app/Contents/MacOS/VelmoraBackup"
else
    program="$build_dir/VelmoraBackup.app/Contents/MacOS/VelmoraBackup"
fi
if [[ $line == manager ]]; then
    command=(env "XDG_DATA_HOME=$demo" "$program" "${arguments[@]}")
else
    command=(env "XDG_DATA_HOME=$demo" "$program" "--datapath=$demo/drive" "${arguments[@]}")
fi

cd "$start_folder"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    exec xvfb-run --auto-servernum "${command[@]}"
fi
exec "${command[@]}"
