#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests; the same under
# AddressSanitizer and UndefinedBehaviorSanitizer; the fuzzer for a minute
# from its seed corpus (with clang); the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== release build and tests"
cmake -S . -B build -DTAPEWREN_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAPEWREN_SANITIZE=ON -DTAPEWREN_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzer, ${fuzz_seconds} s"
if command -v clang++ >/dev/null 2>&1; then
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAPEWREN_FUZZ=ON \
        -DTAPEWREN_TESTS=OFF -DTAPEWREN_WERROR=ON >/dev/null
    cmake --build build-fuzz -j "$jobs"
    rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
    build-fuzz/fuzz/tapewren_fuzz -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus 2>&1 | tail -n 12
    echo "fuzz: 1 passed, 0 failed"
else
    echo "fuzz: 0 passed, 0 failed, 1 skipped (no clang++)"
fi

echo "== Windows program under Wine"
if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 && command -v x86_64-w64-mingw32-windres >/dev/null 2>&1; then
    cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAPEWREN_WERROR=ON >/dev/null
    cmake --build build-win -j "$jobs"
    bash tests/wine/run.sh build-win
else
    echo "wine: MinGW-w64 is not installed; skipped"
    echo "wine: 0 passed, 0 failed, 1 skipped"
fi
