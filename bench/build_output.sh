#!/bin/sh
# Speed and memory of `trovela build` on a command that prints many lines.
#
# Builds trovela (RelWithDebInfo, the default) into $BUILD_DIR (default: build-bench beside this folder), makes a
# temporary project whose flavor prints $LINES lines (default 2,000,000), and prints:
#   - the wall time of `trovela build` against the same command with its output sent to
#     /dev/null (median and best of $RUNS alternating runs; target: ratio <= 1.1);
#   - the peak memory (maximum resident set) of `trovela build`, for a successful and for a
#     failing build (which also prints the collected output), against the size of the
#     collected output plus 16 MiB.
# Needs GNU date and /usr/bin/time (Debian package "time"). Prints figures; the exit
# status says only whether the measurement itself ran.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-bench}
lines=${LINES:-2000000}
runs=${RUNS:-7}

. "$root/bench/lib.sh"
require_time
build_trovela

work=$(mktemp -d "${TMPDIR:-/tmp}/trovela-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Lines shaped like a compiler's progress output.
cat >"$work/generate.sh" <<EOF
awk 'BEGIN { for (i = 1; i <= $lines; i++) printf "compiling unit %d of $lines: src/module/file_%d.cpp\n", i, i }'
EOF
cat >"$work/trovela.yaml" <<'EOF'
project:
  name: bench
flavors:
  lines:
    build_commands:
      - sh generate.sh
    output_paths: []
  failing:
    build_commands:
      - sh generate.sh; exit 1
    output_paths: []
EOF
cd "$work"

: >"$work/plain.ms"
: >"$work/trovela.ms"
i=0
while [ "$i" -lt "$runs" ]; do
    # The same command, started the way trovela starts it.
    time_ms /bin/sh -c 'sh generate.sh' >>"$work/plain.ms"
    time_ms "$trovela" build -f lines >>"$work/trovela.ms"
    i=$((i + 1))
done

plain_median=$(median <"$work/plain.ms")
trovela_median=$(median <"$work/trovela.ms")
plain_best=$(sort -n "$work/plain.ms" | head -n 1)
trovela_best=$(sort -n "$work/trovela.ms" | head -n 1)

# The collected output: every line with its line feed, and one more line feed per command.
collected=$(($(sh generate.sh | wc -c) + 1))

peak_kib() {
    /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/peak"
}
peak_ok=$(peak_kib "$trovela" build -f lines)
peak_failing=$(peak_kib "$trovela" build -f failing)

awk -v lines="$lines" -v runs="$runs" \
    -v pm="$plain_median" -v tm="$trovela_median" -v pb="$plain_best" -v tb="$trovela_best" \
    -v collected="$collected" -v ok="$peak_ok" -v failing="$peak_failing" 'BEGIN {
    mib = 1024 * 1024
    printf "Output: %d lines, %.1f MiB collected\n", lines, collected / mib
    printf "Time (%d runs each), output to /dev/null vs trovela build:\n", runs
    printf "  median: %d ms vs %d ms, ratio %.3f (target <= 1.1)\n", pm, tm, tm / pm
    printf "  best:   %d ms vs %d ms, ratio %.3f\n", pb, tb, tb / pb
    limit = collected / mib + 16
    printf "Peak memory (limit: collected output + 16 MiB = %.1f MiB):\n", limit
    printf "  successful build: %.1f MiB (%s)\n", ok / 1024, (ok / 1024 <= limit) ? "within" : "OVER"
    printf "  failing build:    %.1f MiB (%s)\n", failing / 1024, (failing / 1024 <= limit) ? "within" : "OVER"
}'
