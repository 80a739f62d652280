#!/bin/sh
# Sets up the machine, then builds and runs the whole test suite twice: a normal build and
# an AddressSanitizer + UndefinedBehaviorSanitizer build, both with warnings as errors. Also
# checks the formatting, builds the Release configuration exactly as the README's install
# section does, makes and installs the Debian package from it as the README shows,
# cross-builds trovela.exe and runs it and its unit tests under Wine, and runs
# each fuzz target for 30 s (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
# setup.sh goes on without the static fmt; the suite checks trovela as users build it, so
# here its absence is an error.
./scripts/static-fmt.sh >/dev/null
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
# The README's Windows download: the zip holds the program and the licence notices.
(cd build-windows && rm -f trovela-*-windows-x64.zip && cpack >/dev/null)
python3 -m zipfile -l build-windows/trovela-*-windows-x64.zip >build-windows/zip-contents.txt
grep -q -- '-windows-x64/trovela.exe ' build-windows/zip-contents.txt
grep -q -- '-windows-x64/licenses/libssh2/copyright ' build-windows/zip-contents.txt

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVELA_SANITIZE=ON -DTROVELA_TESTS=ON \
    -DTROVELA_WERROR=ON
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --schedule-random -j"$jobs")

# What a user builds (README, "Install"): the compiler's warnings must not stop it.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_TESTS=OFF
cmake --build build-release
./build-release/trovela --version

# The README's Debian package, from the same build with the package's prefix: built,
# installed, run from where it was installed, and removed again.
cmake -S . -B build-release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-release
test -z "$(groff -man -ww -z build-release/install-data/man/man1/trovela.1 2>&1)"
(cd build-release && rm -f trovela_*.deb && cpack -G DEB)
package=$(ls build-release/trovela_*.deb)
dpkg-deb -f "$package" Depends | grep -q libgit2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
$SUDO dpkg -i "$package"
/usr/bin/trovela --version
# A command that the installed trovela hands over to trovela-full, beside it: the whole
# program answers (the folder has no configuration).
empty=$(mktemp -d)
/usr/bin/trovela -C "$empty" upload -f none 2>&1 | grep -q "Failed to load config"
rmdir "$empty"
/usr/bin/trovela schema | cmp - /usr/share/trovela/trovela.schema.json
for installed in /usr/share/trovela/trovela.schema.json /usr/share/man/man1/trovela.1 \
    /usr/share/bash-completion/completions/trovela /usr/share/zsh/vendor-completions/_trovela \
    /usr/share/fish/vendor_completions.d/trovela.fish; do
    test -s "$installed"
done
$SUDO dpkg -r trovela

./scripts/fuzz.sh

echo "All tests passed (normal and sanitizer builds, Release build, Debian package," \
    "Windows build under Wine, fuzz targets)."
