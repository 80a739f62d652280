#!/bin/sh
# Sets up the machine, builds trovela and runs it on the bundled example project.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target trovela

# Work on a copy, so that the example stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R examples/flutter-app "$work/"
trovela="$(pwd)/build/trovela"

echo "\$ trovela flavors"
"$trovela" -C "$work/flutter-app" flavors
echo "\$ trovela version"
"$trovela" -C "$work/flutter-app" version
