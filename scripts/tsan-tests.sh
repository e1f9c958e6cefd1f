#!/usr/bin/env bash
# Builds the stand-in engines' tests, and the engine bridge, controller and
# sync engine tests, with ThreadSanitizer in a build folder of their own and runs each
# program's tests in one process, so that the engine's threads of one test
# meet those of the next. The exit code is non-zero on a failed test or on
# any report.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VL_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DVL_TSAN=ON \
    -DVL_BUILD_TESTS=ON
cmake --build "$build_dir" --target test_platform --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Reports in system libraries we do not build are suppressed; never our own code.
# die_after_fork=0: a few tests fork a child that runs an engine of its own.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"

# --- test_platform: the engines' tests ---
# BatchedCopiesTest runs an engine in a child forked from this process and
# kills it mid-batch: ThreadSanitizer's runtime does not carry over into a
# child forked while threads run, so those run under AddressSanitizer only.
# Which tests run beside which decides what the engine's threads meet: every
# test in order, then in a shuffled order (its seed printed, to run it
# again with VL_TSAN_SEED), then the runs, stops, live backup, drive away,
# many folders and deletion together.
# QProcess and posix_spawn start a child by cloning into this process's
# memory (vfork semantics, unseen by ThreadSanitizer): the child's calls then
# change the runtime's state of the starting thread, and later tests in the
# same process get reports on accesses made under one lock. The tests that
# start a child so run each in a process of their own, last.
platform_tests="$build_dir/tests/platform/test_platform"
platform_children='Instance.OfTwoCopiesStartedAtOnceExactlyOneRuns:DriveProfilesTest.DamagedSettingsAreCountedWhileTheOtherEngineGoesOn'
platform_children+=':BundleCopies.*'
platform_children+=':ProfileStateTest.TwoEnginesOnOneDataFolderKeepThePasswordJustGiven'
platform_all="-BatchedCopiesTest.*:$platform_children"
platform_together='BackupRunTest.Live_*:BackupRunTest.Stop_*:BackupRunTest.CopiesWhoseFlush*:BackupRunTest.Estimate_*'
platform_together+=':RestoreAndDriveTest.*Stop*:ManyFoldersTest.*:DriveAwayTest.*:DeletedProfileTest.*'
platform_together+=':DriveProfilesTest.DriveAloneOnANewComputerOpensAndRestoresEverything:JobOrderTest.*Cut*:WorkerCutOffTest.*'
platform_seed=${VL_TSAN_SEED:-$((RANDOM % 99999 + 1))}
status=0
run_platform() {
    echo "== test_platform $*"
    "$platform_tests" "$@" || status=1
}
run_platform --gtest_filter="$platform_all"
echo "== shuffled with seed $platform_seed (VL_TSAN_SEED=$platform_seed runs this order again)"
run_platform --gtest_filter="$platform_all" --gtest_shuffle --gtest_random_seed="$platform_seed"
run_platform --gtest_filter="$platform_together"
IFS=: read -ra children <<< "$platform_children"
for test in "${children[@]}"; do
    run_platform --gtest_filter="$test"
done
# --- end of test_platform ---

# --- The engine bridge, the controllers and the sync engine -----------------
# They drive the real engines from the window's thread (engine callbacks, the
# poller, the tray agent's channel), and the sync engine's pass writes its
# copies on two threads beside its committer: each program runs whole, in
# one process.
cmake --build "$build_dir" --target test_bridge test_controller test_sync --parallel "${VL_TSAN_JOBS:-$(nproc)}"
for program in bridge/test_bridge controller/test_controller sync/test_sync; do
    echo "== $program"
    "$build_dir/tests/$program" || status=1
done
# --- end of the bridge, controller and sync engine tests --------------------

exit "$status"
