#!/bin/sh
# Builds fmt as a static library from Debian's source package of the installed libfmt-dev, the
# release whose headers the program is compiled against, so that `trovela` (the program that
# runs the local commands) can link the C++ libraries in and start without binding the C++
# runtime's symbols (cmake/FrontLibraries.cmake). Debian ships no static fmt.
#
# Usage: scripts/static-fmt.sh
# Installs into $TROVELA_STATIC_FMT, else build-deps/fmt, and prints that prefix on its last
# line; a prefix built from the installed source version is only checked. Needs root (or sudo)
# only to add a deb-src entry when apt has none. Nothing is downloaded but from Debian's archive.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. "$root/scripts/debian-source.sh"

prefix=$(in_tree "${TROVELA_STATIC_FMT:-build-deps/fmt}")
work=$prefix-src

log() { echo "static-fmt: $*" >&2; }

package=$(dpkg-query -W -f='${source:Package}' libfmt-dev)
version=$(dpkg-query -W -f='${source:Version}' libfmt-dev)
stamp=$prefix/stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$package $version" ]; then
    echo "$prefix"
    exit 0
fi

log "building a static $package $version"
ensure_deb_src
if ! unpack_source "$package" "$version" "$work/$package"; then
    log "cannot fetch the source package $package $version from Debian's archive"
    exit 1
fi
rm -rf "$prefix" "$work/build"
# Position-independent: Debian's executables are.
cmake -S "$work/$package" -B "$work/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON >&2
cmake --build "$work/build" >&2
cmake --install "$work/build" >&2
mkdir -p "$prefix/share/licenses/$package"
cp "$work/$package/debian/copyright" "$prefix/share/licenses/$package/copyright"
echo "$package $version" >"$stamp"
rm -rf "$work"
echo "$prefix"
