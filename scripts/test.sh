#!/bin/sh
# Sets up the machine, then builds and runs the whole test suite twice: a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build. Also checks the formatting.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/check-format.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVELA_TESTS=ON
cmake --build build
(cd build && ctest --output-on-failure --schedule-random -j"$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVELA_SANITIZE=ON -DTROVELA_TESTS=ON
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --schedule-random -j"$jobs")

echo "All tests passed (normal and sanitizer builds)."
