#!/bin/sh
# Speed and memory of `trovela upload` to the release server.
#
# Builds trovela (RelWithDebInfo) into $BUILD_DIR (default: build-bench beside this folder) and
# a minimal loopback release server (stowline_bench_server.cpp, on cpp-httplib), makes a
# 256 MiB file of random bytes and prints:
#   - the throughput of `trovela upload` (init, chunks of 10 MiB, complete, SHA-256 of the
#     bytes sent) against `curl` sending the same multipart chunks to the same server in the
#     same run (median and best of $RUNS alternating runs; target: ratio >= 0.95);
#   - the peak memory (maximum resident set) of `trovela upload` for the 256 MiB file and for
#     a 1 GiB file, against 2 x chunk size + 16 MiB.
# Needs g++, pkg-config, cpp-httplib, curl, GNU date and /usr/bin/time (Debian package
# "time"). Prints figures; the exit status says only whether the measurement itself ran.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-5}
chunk=10485760

for tool in curl g++ pkg-config; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing" >&2
        exit 1
    fi
done
. "$root/bench/lib.sh"
require_time
build_trovela

work=$(mktemp -d "${TMPDIR:-/tmp}/trovela-bench-XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

echo "Building the bench server ..." >&2
# shellcheck disable=SC2046 # pkg-config prints several flags
g++ -O2 -std=c++17 "$root/bench/stowline_bench_server.cpp" -o "$work/server" \
    $(pkg-config --cflags --libs cpp-httplib) -lpthread
"$work/server" "$work/port" &
server_pid=$!
tries=0
while [ ! -s "$work/port" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "bench: the server did not start" >&2
        exit 1
    fi
    sleep 0.05
done
port=$(cat "$work/port")
url=http://127.0.0.1:$port

project=$work/project
mkdir -p "$project/medium" "$project/large" "$work/pieces"
echo "Making the test files ..." >&2
head -c $((256 * 1024 * 1024)) /dev/urandom >"$project/medium/app.bin"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$project/large/app.bin"
printf 'name: bench\nversion: 1.0.0+1\n' >"$project/pubspec.yaml"
cat >"$project/trovela.yaml" <<EOF2
project:
  name: bench
flavors:
  medium:
    build_commands: []
    output_paths: ["{flavor}/*.bin"]
  large:
    build_commands: []
    output_paths: ["{flavor}/*.bin"]
stowline:
  api_url: $url
  api_key: bench-key
  chunk_size: $chunk
EOF2

# curl sends the same pieces: one process, one connection, one multipart POST per chunk, with
# the same headers (and, like trovela, no "Expect: 100-continue" round trip).
split -b "$chunk" -d -a 4 "$project/medium/app.bin" "$work/pieces/p"
: >"$work/curl.cfg"
index=0
for piece in "$work"/pieces/p*; do
    if [ "$index" -gt 0 ]; then
        echo "next" >>"$work/curl.cfg"
    fi
    cat >>"$work/curl.cfg" <<EOF2
url = "$url/api/upload/chunk"
silent
output = "/dev/null"
header = "X-API-Key: bench-key"
header = "Accept: application/json"
header = "Expect:"
form = "session_id=bench"
form = "chunk_index=$index"
form = "chunk=@$piece;filename=chunk;type=application/octet-stream"
EOF2
    index=$((index + 1))
done

cd "$project"
# Warm the page cache and the server.
"$trovela" upload -f medium >/dev/null 2>&1
curl -K "$work/curl.cfg" >/dev/null

: >"$work/trovela.ms"
: >"$work/curl.ms"
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(now_ms)
    "$trovela" upload -f medium >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
    echo $(($(now_ms) - start)) >>"$work/trovela.ms"
    grep -q "✓" "$work/out" || { cat "$work/out" >&2; exit 1; }
    start=$(now_ms)
    curl -K "$work/curl.cfg" >/dev/null
    echo $(($(now_ms) - start)) >>"$work/curl.ms"
    i=$((i + 1))
done

trovela_median=$(median <"$work/trovela.ms")
curl_median=$(median <"$work/curl.ms")
trovela_best=$(sort -n "$work/trovela.ms" | head -n 1)
curl_best=$(sort -n "$work/curl.ms" | head -n 1)

peak_kib() {
    /usr/bin/time -f "%M" -o "$work/peak" "$trovela" upload -f "$1" >/dev/null 2>&1
    tail -n 1 "$work/peak"
}
peak_medium=$(peak_kib medium)
peak_large=$(peak_kib large)

awk -v runs="$runs" -v chunk="$chunk" -v tm="$trovela_median" -v cm="$curl_median" \
    -v tb="$trovela_best" -v cb="$curl_best" -v medium="$peak_medium" -v large="$peak_large" 'BEGIN {
    mib = 1024 * 1024
    printf "Upload of 256 MiB in %d MiB chunks to a loopback server (%d runs each):\n", chunk / mib, runs
    printf "  median: trovela %d ms (%.0f MiB/s), curl %d ms (%.0f MiB/s), throughput ratio %.3f (target >= 0.95)\n", tm, 256000 / tm, cm, 256000 / cm, cm / tm
    printf "  best:   trovela %d ms (%.0f MiB/s), curl %d ms (%.0f MiB/s), throughput ratio %.3f\n", tb, 256000 / tb, cb, 256000 / cb, cb / tb
    limit = 2 * chunk / mib + 16
    printf "Peak memory of trovela upload (limit: 2 x chunk size + 16 MiB = %.0f MiB):\n", limit
    printf "  256 MiB file: %.1f MiB (%s)\n", medium / 1024, (medium / 1024 < limit) ? "within" : "OVER"
    printf "  1 GiB file:   %.1f MiB (%s)\n", large / 1024, (large / 1024 < limit) ? "within" : "OVER"
}'
