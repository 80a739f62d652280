#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) in build-fuzz and runs each
# for SECONDS (default 30), starting from its seed corpus fuzz/corpus/<target>, which is only
# read: inputs found on the way go to build-fuzz/corpus/<target>. A target stops at its first
# crash, leak, undefined behaviour, slow input (over 10 s) or memory use over 2 GB, with its
# report, and leaves the input in build-fuzz/findings/<target>/; the other targets still run,
# and the script then fails naming the targets that found something.
#
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   TARGET is one of the names below (config_loader, glob_pattern, ...); default: all.
# Re-run one input: build-fuzz/fuzz/<target>_fuzz FILE
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-30}
if [ $# -gt 0 ]; then
    shift
fi
targets=${*:-config_loader project_type version_files upload_results stowline_replies glob_pattern}

build_targets=""
for target in $targets; do
    [ -d "fuzz/corpus/$target" ] || { echo "fuzz: unknown target '$target'" >&2; exit 2; }
    build_targets="$build_targets ${target}_fuzz"
done

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTROVELA_TESTS=OFF -DTROVELA_FUZZ=ON
# shellcheck disable=SC2086
cmake --build build-fuzz --target $build_targets

# Each target writes its files into a folder of its own below its scratch folder. Paths
# handed to the fuzzer are absolute because some targets change the current folder.
failed=""
for target in $targets; do
    found=$root/build-fuzz/corpus/$target
    findings=$root/build-fuzz/findings/$target
    scratch=$root/build-fuzz/scratch/$target
    rm -rf "$scratch"
    mkdir -p "$found" "$findings" "$scratch"
    echo "fuzz: $target for ${seconds} s" >&2
    if ! TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$root/build-fuzz/fuzz/${target}_fuzz" "$found" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -close_fd_mask=1 -verbosity=0 -print_final_stats=1 -artifact_prefix="$findings/"; then
        echo "fuzz: $target found a fault; the input is in $findings/" >&2
        failed="$failed $target"
    fi
    rm -rf "$scratch"
done
if [ -n "$failed" ]; then
    echo "fuzz: findings in:$failed (once fixed, keep each input as a fixture:" \
        "CONTRIBUTING.md, \"Fuzzing\")" >&2
    exit 1
fi
echo "fuzz: all targets ran ${seconds} s without a finding." >&2
