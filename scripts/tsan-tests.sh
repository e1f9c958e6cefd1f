#!/usr/bin/env bash
# Builds the stand-in engines' tests, and the engine bridge, controller and
# sync engine tests, with ThreadSanitizer in a build folder of their own and runs each
# program's tests in one process, so that the engine's threads of one test
# meet those of the next. The exit code is non-zero on a failed test or on
# any report, a started child's included.
# The runs are processes of their own and go side by side, VL_TSAN_JOBS at a
# time (half the cores unless said), each run's output printed whole with its
# time when it ends. VL_TSAN_STEP=build or =run does only that half.
set -euo pipefail
cd "$(dirname "$0")/.."

step=${VL_TSAN_STEP:-all}
build_dir=${VL_TSAN_BUILD_DIR:-build-tsan}
if [[ "$step" != run ]]; then
    # Line tables only, as for the AddressSanitizer build (test.sh).
    cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
        -DVL_TSAN=ON \
        -DVL_BUILD_TESTS=ON
    cmake --build "$build_dir" --target test_platform test_bridge test_controller test_sync --parallel "$(nproc)"
fi
[[ "$step" != build ]] || exit 0

export QT_QPA_PLATFORM=offscreen
# Reports in system libraries we do not build are suppressed; never our own code.
# die_after_fork=0: a few tests fork a child that runs an engine of its own.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"

logs="$build_dir/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
jobs=${VL_TSAN_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
running=0
# Runs a program in the background under the name `$1`, its output in a log
# of its own; prints that log, its time and its end when it ends. Waits for
# a run to end first while `jobs` are running.
run() {
    local name=$1
    shift
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    (
        begin=$SECONDS
        set +e
        "$@" >"$logs/$name.log" 2>&1
        echo "$?" >"$logs/$name.rc"
        exec 9>>"$logs/print.lock"
        flock 9
        echo "== $name: $* ($((SECONDS - begin)) s, exit $(cat "$logs/$name.rc"))"
        cat "$logs/$name.log"
    ) &
    running=$((running + 1))
}

# --- test_platform: the engines' tests ---
# Which tests run beside which decides what the engine's threads meet: every
# test in order, every test in a shuffled order (its seed printed, to run it
# again with VL_TSAN_SEED), and the runs, stops, live backup, drive away,
# many folders and deletion together. The batched copies' tests start the
# engine they kill by fork and exec: ThreadSanitizer sees that child whole.
# QProcess and posix_spawn start a child by cloning into this process's
# memory (vfork semantics, unseen by ThreadSanitizer): the child's calls then
# change the runtime's state of the starting thread, and later tests in the
# same process get reports on accesses made under one lock. The tests that
# start a child so run each in a process of their own.
platform_tests="$build_dir/tests/platform/test_platform"
platform_children='Instance.OfTwoCopiesStartedAtOnceExactlyOneRuns:DriveProfilesTest.DamagedSettingsAreCountedWhileTheOtherEngineGoesOn'
platform_children+=':BundleCopies.*'
platform_children+=':ProfileStateTest.TwoEnginesOnOneDataFolderKeepThePasswordJustGiven'
platform_all="-$platform_children"
platform_together='BackupRunTest.Live_*:BackupRunTest.Stop_*:BackupRunTest.CopiesWhoseFlush*:BackupRunTest.Estimate_*'
platform_together+=':RestoreAndDriveTest.*Stop*:ManyFoldersTest.*:DriveAwayTest.*:DeletedProfileTest.*'
platform_together+=':DriveProfilesTest.DriveAloneOnANewComputerOpensAndRestoresEverything:JobOrderTest.*Cut*:WorkerCutOffTest.*'
platform_seed=${VL_TSAN_SEED:-$((RANDOM % 99999 + 1))}
echo "== test_platform shuffled with seed $platform_seed (VL_TSAN_SEED=$platform_seed runs this order again)"
# The longest first.
run platform-in-order "$platform_tests" --gtest_filter="$platform_all"
run platform-shuffled "$platform_tests" --gtest_filter="$platform_all" --gtest_shuffle --gtest_random_seed="$platform_seed"

# --- The engine bridge, the controllers and the sync engine -----------------
# They drive the real engines from the window's thread (engine callbacks, the
# poller, the tray agent's channel), and the sync engine's pass writes its
# copies on two threads beside its committer: each program runs whole, in
# one process.
for program in sync/test_sync controller/test_controller bridge/test_bridge; do
    run "${program#*/}" "$build_dir/tests/$program"
done
# --- end of the bridge, controller and sync engine tests --------------------

# --- test_platform's runs of a few tests ---
run platform-together "$platform_tests" --gtest_filter="$platform_together"
IFS=: read -ra children <<< "$platform_children"
for test in "${children[@]}"; do
    run "platform-apart-${test%%.*}" "$platform_tests" --gtest_filter="$test"
done
# --- end of test_platform ---
wait

status=0
for rc in "$logs"/*.rc; do
    [[ "$(cat "$rc")" == 0 ]] || status=1
done
# A child started by a test reports into the same log, but its end is not the run's.
if grep -l "WARNING: ThreadSanitizer" "$logs"/*.log; then
    echo "ThreadSanitizer reports in the logs above"
    status=1
fi
exit "$status"
