#!/bin/sh
# Compares the glob walker with find(1) on a generated tree of about 200,000 files.
# Usage: bench/glob_walk.sh BUILD_DIR [FILES]
# (BUILD_DIR is configured with -DTROVELA_BENCH=ON and the benchmark program built there.)
# Prints the time of each and their ratio; the walker should stay within 1.5x of find.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [FILES]}"
build_dir=$(cd "$1" && pwd)
files=${2:-200000}
. "$root/bench/lib.sh"
build_bench_targets trovela_glob_bench
bench=$build_dir/bench/trovela_glob_bench

tree=$(mktemp -d "${TMPDIR:-/tmp}/trovela-glob-bench-XXXXXX")
trap 'rm -rf "$tree"' EXIT INT TERM

# 20 top folders x 25 sub folders x 4 leaf folders, 100 files per leaf folder.
per_leaf=$((files / 2000))
python3 - "$tree" "$per_leaf" <<'PY'
import os, sys
root, per_leaf = sys.argv[1], int(sys.argv[2])
for a in range(20):
    for b in range(25):
        for c in range(4):
            folder = os.path.join(root, f"top{a}", f"mid{b}", f"leaf{c}")
            os.makedirs(folder)
            for f in range(per_leaf):
                ext = "apk" if f % 10 == 0 else "txt"
                open(os.path.join(folder, f"file{f}.{ext}"), "w").close()
PY

cd "$tree"
sync
# Warm the cache once so both walkers see the same state.
find . >/dev/null

best() {
    best_time=""
    for _ in 1 2 3 4 5; do
        t=$(seconds "$@")
        if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc)" -eq 1 ]; then
            best_time=$t
        fi
    done
    echo "$best_time"
}

count_find=$(find . -name '*.apk' | wc -l)
count_glob=$("$bench" '**/*.apk' | cut -d' ' -f1)
t_find=$(best find . -name '*.apk')
t_glob=$(best "$bench" '**/*.apk')
t_find_all=$(best find .)
t_glob_all=$(best "$bench" '**')

echo "tree: $(find . -type f | wc -l) files"
echo "find . -name '*.apk': $count_find matches, best of 5: ${t_find} s"
echo "glob '**/*.apk':      $count_glob matches, best of 5: ${t_glob} s"
echo "ratio: $(echo "scale=2; $t_glob / $t_find" | bc)"
echo "find . (everything):  best of 5: ${t_find_all} s"
echo "glob '**':            best of 5: ${t_glob_all} s"
echo "ratio: $(echo "scale=2; $t_glob_all / $t_find_all" | bc)"
