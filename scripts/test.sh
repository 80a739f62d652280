#!/bin/sh
# Sets up the machine, then builds and runs the whole test suite twice: a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build, both with warnings as errors. Also
# checks the formatting, builds the Release configuration exactly as the README's install
# section does, cross-builds trovela.exe and runs it and its unit tests under Wine, and runs
# each fuzz target for 30 s (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/check-format.sh

jobs=$(nproc 2>/dev/null || echo 2)

# The Windows program, cross-built with MinGW-w64 from the same sources (README, "Windows"),
# comes first: the native suite also drives it under Wine. Its unit tests run under Wine after
# the native suite.
./scripts/build-windows.sh -DTROVELA_TESTS=ON -DTROVELA_WERROR=ON
cmake --build build-windows

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVELA_TESTS=ON \
    -DTROVELA_WERROR=ON -DTROVELA_BENCH=ON -DTROVELA_WINDOWS_EXE="$(pwd)/build-windows/trovela.exe"
cmake --build build
(cd build && ctest --output-on-failure --schedule-random -j"$jobs")
(cd build-windows && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVELA_SANITIZE=ON -DTROVELA_TESTS=ON \
    -DTROVELA_WERROR=ON
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --schedule-random -j"$jobs")

# What a user builds (README, "Install"): the compiler's warnings must not stop it.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_TESTS=OFF
cmake --build build-release
./build-release/trovela --version

./scripts/fuzz.sh

echo "All tests passed (normal and sanitizer builds, Release build, Windows build under Wine," \
    "fuzz targets)."
