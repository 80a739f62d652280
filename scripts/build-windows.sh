#!/bin/sh
# Cross-builds the Windows program: installs what is missing (Debian packages, the static
# libraries of scripts/windows-deps.sh), configures build-windows/ with the MinGW-w64
# toolchain and leaves build-windows/trovela.exe, one executable that needs no DLL beyond
# Windows' own. Options after the script's name go to CMake's configure step
# (e.g. -DTROVELA_TESTS=ON, as scripts/test.sh passes). TROVELA_WINDOWS_DEPS names another
# prefix of libraries to use or build; TROVELA_JOBS the parallel jobs (default 3).
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh windows
prefix=$(./scripts/windows-deps.sh | tail -n 1)

cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DTROVELA_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DTROVELA_TESTS=OFF \
    -DTROVELA_WERROR=OFF "$@"
cmake --build build-windows -j"${TROVELA_JOBS:-3}" --target trovela
echo "build-windows/trovela.exe"
