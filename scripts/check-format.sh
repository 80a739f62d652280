#!/bin/sh
# Fails when a C++ file of the project is not formatted by the repository's .clang-format.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tests tools bench -name '*.[ch]pp')
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
