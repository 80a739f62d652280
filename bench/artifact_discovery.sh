#!/bin/sh
# Artifact discovery with a "**" pattern over a generated build tree of 200,000 files,
# against find(1) with the equivalent name test. Discovery also applies the version filter,
# which find does not. Prints the medians of alternating runs and their ratio; the goal is
# at most 1.5 times find's time.
# Usage: bench/artifact_discovery.sh BUILD_DIR [FILES] [RUNS]
# (BUILD_DIR is configured with -DTROVELA_BENCH=ON and the benchmark program built there.)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [FILES] [RUNS]}"
build_dir=$(cd "$1" && pwd)
. "$root/bench/lib.sh"
files=${2:-200000}
runs=${3:-5}
build_bench_targets trovela_discover_bench
bench=$build_dir/bench/trovela_discover_bench

tree=$(mktemp -d "${TMPDIR:-/tmp}/trovela-discovery-bench-XXXXXX")
trap 'rm -rf "$tree"' EXIT INT TERM

# Build outputs of many flavors and versions: 50 modules x 40 variants, each variant folder
# holding files of three versions and two flavors next to intermediate files.
python3 - "$tree" "$files" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
folders = [(m, v) for m in range(50) for v in range(40)]
per_folder = total // len(folders)
for m, v in folders:
    folder = os.path.join(root, "build", f"module{m}", "outputs", f"variant{v}")
    os.makedirs(folder)
    for f in range(per_folder):
        flavor = "prod" if f % 2 == 0 else "dev"
        version = ("1.2.3", "1.2.2", "1.1.0")[f % 3]
        ext = "apk" if f % 5 == 0 else "o"
        open(os.path.join(folder, f"app-{flavor}-{version}-{f}.{ext}"), "w").close()
PY

cd "$tree"
find . >/dev/null  # the same warm cache for both

ours=""
theirs=""
i=0
while [ $i -lt "$runs" ]; do
    ours="$ours $(seconds "$bench" 'build/**/app-{flavor}-*.apk' prod 1.2.3)"
    theirs="$theirs $(seconds find build -name 'app-prod-*.apk')"
    i=$((i + 1))
done
t_ours=$(echo "$ours" | median)
t_theirs=$(echo "$theirs" | median)
echo "tree: $(find build -type f | wc -l) files"
echo "discovery 'build/**/app-{flavor}-*.apk' (prod, 1.2.3): $("$bench" 'build/**/app-{flavor}-*.apk' prod 1.2.3) kept," \
    "median ${t_ours} s  runs:$ours"
echo "find build -name 'app-prod-*.apk': $(find build -name 'app-prod-*.apk' | wc -l) found," \
    "median ${t_theirs} s  runs:$theirs"
echo "ratio discovery/find: $(echo "scale=2; $t_ours / $t_theirs" | bc)"
