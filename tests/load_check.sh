#!/usr/bin/env bash
# The tests whose simulated reader must answer, boot or reconnect within a window of real time,
# run as a busy two-core CI machine runs them: pinned to two cores, beside one busy loop per core
# (as test.sh's builds run beside its tests), four tests per core, several times in a row. Any
# failure fails the check; the failing tests' output is kept in the log named at the end.
# Run it on a built tree (./test.sh or zv_build build ...) before a change that touches waits,
# the simulated reader or the suite's parallelism is handed on.
usage() {
    cat <<'TEXT'
Usage: tests/load_check.sh [--runs N] [--nice N] [--cores A,B] [--jobs N] [--build DIR] [--tests REGEX]

  --runs N       times the tests are run (default 3); every run must pass
  --nice N       the busy loops' nice value (default 19; test.sh's builds run at 10; 0 loads harder)
  --cores A,B    the two cores (default the machine's last two)
  --jobs N       tests at once (default 8: four per core, as test.sh on two cores)
  --build DIR    the build tree (default build)
  --tests REGEX  the tests (ctest -R; default the timing-sensitive ones listed in the script)
TEXT
}
set -uo pipefail
cd "$(dirname "$0")/.."

# The stop and fault matrices, the command line's, the late starts, the traces and the login
# rows, and whatever else waits on the simulated reader across a reboot, a reconnect or a
# loader's answer.
tests='StopMatrixRun|FaultMatrix|LateStart|^Cli\.|TraceRun|RoadRules|Waits|ReaderWait|Transports'
tests+='|ProtocolLibrary|Xmodem|Kermit|FlashLoader|test_wizard_update|UpdateDriver|ReaderPorts'
tests+='|SerialPort|Reconnect|Reboot'
runs=3 nice_=19 jobs=8 build=build
last=$(($(nproc) - 1))
cores="$((last > 0 ? last - 1 : 0)),$last"
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=${2:?}; shift 2 ;;
        --nice) nice_=${2:?}; shift 2 ;;
        --cores) cores=${2:?}; shift 2 ;;
        --jobs) jobs=${2:?}; shift 2 ;;
        --build) build=${2:?}; shift 2 ;;
        --tests) tests=${2:?}; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "load_check.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "load_check.sh: no built tests in $build" >&2; exit 2; }

# One busy loop per core. They are this script's children, so they share its session and
# with it the scheduler's group (with autogroup on, nice acts only within a session): at nice 19
# they take what the tests leave idle, as test.sh's builds (at nice 10) do.
loops=()
trap 'for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done' EXIT
IFS=, read -r -a each <<<"$cores"
for c in "${each[@]}"; do
    taskset -c "$c" nice -n "$nice_" bash -c 'while :; do :; done' &
    loops+=("$!")
done
sleep 1
echo "busy loops (nice, core, %cpu):"
ps -o ni=,psr=,pcpu= -p "$(IFS=,; echo "${loops[*]}")"

log=$build/Testing/load_check.log
mkdir -p "$build/Testing"
: >"$log"
failed=0
for run in $(seq "$runs"); do
    start=$SECONDS
    # Through the stall watch, as test.sh runs them: a run whose every failure ran while the
    # kernel held back its own threads on these cores runs those tests once more.
    watch=$build/Testing/stall-watch-$run
    held=
    if taskset -c "$cores" ctest --test-dir "$build" -R "$tests" -j "$jobs" --output-on-failure 2>&1 |
        tests/stall_watch.py "$watch" >>"$log"; then
        result=passed
    elif [ -s "$watch/held.txt" ] && cmp -s "$watch/held.txt" "$watch/failed.txt" &&
        taskset -c "$cores" ctest --test-dir "$build" -j "$jobs" --output-on-failure --rerun-failed >>"$log" 2>&1; then
        result=passed
        held="; $(wc -l <"$watch/held.txt") failed while the kernel held its threads back, and passed again"
    else
        result=FAILED
        failed=$((failed + 1))
    fi
    [ -s "$watch/stalls.txt" ] && held+="; the kernel's holds: $watch/stalls.txt"
    summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -n 1)
    echo "run $run of $runs: $result in $((SECONDS - start)) s ($summary$held)"
done
if [ "$failed" -gt 0 ]; then
    echo "load check: $failed of $runs runs failed; the failures:"
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" | sort | uniq -c
    echo "their output: $log"
    exit 1
fi
echo "load check: $runs of $runs runs passed"
