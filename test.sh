#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, then the
# sanitizer build of the tests, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts_common.sh

zv_install_packages

echo "== build (RelWithDebInfo)"
zv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests"
ctest --test-dir build --output-on-failure -j "$(zv_jobs)"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
zv_build build-asan -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF
echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(zv_jobs)"

if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null; then
    echo "== fuzz targets (libFuzzer, short runs)"
    CC=clang CXX=clang++ zv_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_FUZZ=ON \
        -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF -DZV_BUILD_WIZARD=OFF
    # Each target runs ZV_FUZZ_SECONDS (20 by default) on its seed corpus and what earlier
    # runs found; an input that crashes is kept as build-fuzz/crash-* (rerun: the target with
    # that file as its argument).
    for f in build-fuzz/bin/fuzz_*; do
        [ -x "$f" ] || continue
        name=$(basename "$f")
        corpus=fuzz/corpus/${name#fuzz_}
        mkdir -p "build-fuzz/corpus-$name"
        echo "-- $name"
        "$f" -max_total_time="${ZV_FUZZ_SECONDS:-20}" -print_final_stats=0 -artifact_prefix=build-fuzz/ \
            "build-fuzz/corpus-$name" $( [ -d "$corpus" ] && echo "$corpus" ) 2>"build-fuzz/$name.log" \
            || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
    done
fi
echo "== all tests passed"
