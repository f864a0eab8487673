#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build and its tests, the
# Debian package made from it (checked, installed, used and removed again; as root), then the
# sanitizer build of the tests, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh

# Each stage's heading says when it began, counted from the start.
stage() { printf '== %s [%d:%02d]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

zv_install_packages dpkg-dev lintian ansible-core pylint yamllint python3-pycodestyle python3-venv

# The tests mostly wait: for the simulated reader's answers and reboots, for time-outs that
# must pass. Measured on the plain build, they spend about 30 s of CPU time in 24 minutes of
# their own run time (the sanitizer build's: 3 minutes in 33), so four of them run at once per
# core (at most 16: beyond that the longest tests alone set the time). Each window in which a
# peer must answer keeps its second of real time. That many hold on two cores beside a busy
# loop per core, at nice 19 and at nice 0 (tests/load_check.sh).
test_jobs=$(($(zv_jobs) * 4))
[ "$test_jobs" -le 16 ] || test_jobs=16

# A build started beside tests runs at a low priority (nice 10): the tests take the CPU whenever
# they need it, so each window of theirs keeps its time (they hold beside busy loops at nice 0),
# and the build takes what they leave idle, ahead of other work at the lowest priority, which
# would otherwise take half of it. Its output goes to its log, shown when it fails.
background_builds=()
trap 'for b in "${background_builds[@]}"; do kill -- "$b" 2>/dev/null || true; done' EXIT
build_beside() {
    local log=$1; shift
    ( renice -n 10 -p "$BASHPID" >/dev/null; "$@" ) >"$log" 2>&1 &
    background_builds+=("$!")
}
# Once nothing else is left to run, the build waited for is the work: it goes back to the normal
# priority, with what it has started (lowering a niceness needs root; otherwise it stays).
renice_tree() {
    local pid=$1 child
    renice -n 0 -p "$pid" >/dev/null 2>&1 || return 0
    for child in $(pgrep -P "$pid" 2>/dev/null); do
        renice_tree "$child"
    done
}
wait_for_build() {
    local pid=$1 log=$2
    renice_tree "$pid"
    if ! wait "$pid"; then
        echo "-- the build failed; the end of $log:"
        tail -n 60 "$log"
        exit 1
    fi
}

# run_tests DIR [ctest options...]: runs a tree's tests through the stall watch
# (tests/stall_watch.py), which notes each time the kernel left one of its own threads on these
# cores runnable but unrun for over a second: the worker that hands on a pseudo-terminal's bytes,
# a core's softirq thread that hands on the loopback's packets. Under some kernels' schedulers,
# beside a session's lowest-priority loops, that lasts seconds and at times minutes, and every
# test waiting on such a thread misses its window, whatever the program does. A run whose every
# failed test ran during such a hold runs those tests once more, and passes only if they do; any
# other failure fails at once.
run_tests() {
    local dir=$1 watch=$1/Testing/stall-watch
    shift
    if ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tests/stall_watch.py "$watch"; then
        return 0
    fi
    if [ ! -s "$watch/held.txt" ] || ! cmp -s "$watch/held.txt" "$watch/failed.txt"; then
        return 1
    fi
    echo "-- each test that failed ran while the kernel held back its own threads on these cores;"
    echo "   they run once more ($watch/held.txt):"
    sed 's/^/   /' "$watch/held.txt"
    ctest --test-dir "$dir" --output-on-failure --rerun-failed "$@"
}

# The builds here keep line tables only (-g1): enough for a sanitizer's or a crash's file and line,
# and a quarter less compile time than full debug information on two cores.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

# The program's and the simulated reader's sources are compiled a few of a folder at a time as one
# (a unity build; the tests' own sources one by one): each header is read once per batch, which
# halves their compile time (plain build: 9.9 to 4.7 CPU minutes; sanitizer build: 12.9 to 5.5;
# fuzz targets: 5.0 to 3.1).
unity=(-DCMAKE_UNITY_BUILD=ON)

stage "build (RelWithDebInfo)"
zv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" "${unity[@]}"

stage "build with AddressSanitizer and UndefinedBehaviorSanitizer, beside the tests (build-asan.log)"
# Built by clang, which compiles it in about 30 % less time than GCC (the tests' own sources at
# -O0 in two fifths less), and so reads the sources with a second compiler; the plain build, the
# one packaged, stays GCC's.
export CC=clang CXX=clang++
build_beside build-asan.log zv_build build-asan -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF \
    "${lines_only[@]}" "${unity[@]}"
asan_build=$!
unset CC CXX

stage "tests"
# As root the collection's playbooks run below, with the installed package.
skip=()
[ "$(id -u)" -eq 0 ] && skip=(-LE playbooks)
run_tests build -j "$test_jobs" "${skip[@]}"

stage "the Debian package"
tests/package/deb_test.sh build

wait_for_build "$asan_build" build-asan.log
fuzz=0
if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null; then
    fuzz=1
    stage "build of the fuzz targets, beside the sanitizer tests (build-fuzz.log)"
    export CC=clang CXX=clang++
    # The fuzz targets and what they link, nothing else of the tree.
    fuzz_targets=()
    for f in fuzz/fuzz_*.cpp; do fuzz_targets+=("$(basename "$f" .cpp)"); done
    build_fuzz() {
        zv_configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF \
            -DZV_BUILD_BENCH=OFF -DZV_BUILD_WIZARD=OFF "${lines_only[@]}" "${unity[@]}" &&
            zv_build_targets build-fuzz "${fuzz_targets[@]}"
    }
    build_beside build-fuzz.log build_fuzz
    fuzz_build=$!
    unset CC CXX
fi
stage "tests under the sanitizers"
# The plain run's times of each test, so the longest start first here as well.
mkdir -p build-asan/Testing/Temporary
cp build/Testing/Temporary/CTestCostData.txt build-asan/Testing/Temporary/ 2>/dev/null || true
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build-asan -j "$test_jobs"

if [ "$fuzz" -eq 1 ]; then
    stage "fuzz targets (libFuzzer, short runs)"
    wait_for_build "$fuzz_build" build-fuzz.log
    # Each target runs ZV_FUZZ_SECONDS (20 by default) on its seed corpus and what earlier
    # runs found, one target per core at a time (a run keeps its core busy); an input that
    # crashes is kept as build-fuzz/crash-* (rerun: the target with that file as its argument).
    fuzz_one() {
        local f=$1 name seeds=()
        name=$(basename "$f")
        [ -d "fuzz/corpus/${name#fuzz_}" ] && seeds=("fuzz/corpus/${name#fuzz_}")
        mkdir -p "build-fuzz/corpus-$name"
        if "$f" -max_total_time="${ZV_FUZZ_SECONDS:-20}" -print_final_stats=0 -artifact_prefix=build-fuzz/ \
            "build-fuzz/corpus-$name" "${seeds[@]}" 2>"build-fuzz/$name.log"; then
            echo "-- $name"
        else
            echo "-- $name FAILED"
            tail -n 40 "build-fuzz/$name.log"
            return 1
        fi
    }
    # Each run is waited for by its own process id: `wait -n` can miss a run that ended while
    # another was being started, and would then count a passed run as failed.
    pids=()
    fuzz_failed=0
    for f in build-fuzz/bin/fuzz_*; do
        [ -x "$f" ] || continue
        while [ "$(jobs -rp | wc -l)" -ge "$(zv_jobs)" ]; do
            sleep 0.2
        done
        fuzz_one "$f" &
        pids+=("$!")
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || fuzz_failed=1
    done
    [ "$fuzz_failed" -eq 0 ] || exit 1
fi
stage "all tests passed"
