#!/bin/sh
# Each speed figure of trovela beside the tool a user would pick instead, in one run:
#   sftp    `trovela upload` over SFTP against OpenSSH's sftp (bench/sftp_upload.sh, which
#           needs root for its sshd);
#   http    `trovela upload` of 256 MiB in 10 MiB chunks to the release server against curl
#           sending the same chunks: once to a server that hashes what it receives and names
#           the checksum (so trovela checks it), once to a stub that only counts (--fast-stub);
#   build   `trovela build` of a command printing 2,000,000 short lines against the bare
#           command with its output sent to /dev/null;
#   start   `trovela version` against `git --version`.
# For each: alternating rounds, the median with the minimum and maximum, the ratio of the
# medians (throughput of trovela over that of its peer; for start-up, time over time), and the
# peak memory (maximum resident set) of each side.
#
# Usage: bench/against_peers.sh BUILD_DIR [RUNS]
#   Builds trovela and the benchmark programs in BUILD_DIR (configured with TROVELA_BENCH=ON).
#   TROVELA=path      measures that binary instead (an earlier build, say) for http, build, start
#   ONLY="http start" the figures to print (default: sftp http build start)
#   NO_SHA_EXTENSIONS=1  turns OpenSSL's SHA instructions off in trovela and the server, as on
#                     the many processors without them
# Needs g++, pkg-config, cpp-httplib, libssl-dev, curl, git, GNU date and /usr/bin/time (Debian
# package "time"). Prints figures; the exit status says only whether the measurement ran.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [RUNS]}"
build_dir=$(cd "$1" && pwd)
runs=${2:-7}
only=${ONLY:-sftp http build start}
. "$root/bench/lib.sh"
require_time
for tool in curl git g++ pkg-config; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
if [ -n "${TROVELA:-}" ]; then
    trovela=$(cd "$(dirname "$TROVELA")" && pwd)/$(basename "$TROVELA")
else
    build_bench_targets trovela
    trovela=$build_dir/trovela
fi
if [ -n "${NO_SHA_EXTENSIONS:-}" ]; then
    # Bit 29 of the extended features: the SHA instructions.
    export OPENSSL_ia32cap=":~0x20000000"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trovela-peers-XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    # The build figure's file of lines, in /dev/shm when there is one.
    if [ -n "${lines_file:-}" ]; then
        rm -f "$lines_file"
    fi
}
trap cleanup EXIT INT TERM

wants() {
    case " $only " in *" $1 "*) return 0 ;; esac
    return 1
}

# Alternates `ours` and `theirs` (shell functions) $runs times after one warm-up run of each;
# prints the medians, the ratio, and the peak memory of one run of $our_command and of
# $their_command (the same work as one shell command line each, ending in an exec). $1: the figure's title; $2: "throughput"
# (ratio: their time over ours) or "time" (ratio: our time over theirs); $3: the goal.
compare() {
    title=$1
    kind=$2
    goal=$3
    ours >/dev/null 2>&1
    theirs >/dev/null 2>&1
    : >"$work/ours.ms"
    : >"$work/theirs.ms"
    round=0
    while [ "$round" -lt "$runs" ]; do
        elapsed_ms ours >>"$work/ours.ms"
        elapsed_ms theirs >>"$work/theirs.ms"
        round=$((round + 1))
    done
    our_peak=$(peak_kib sh -c "$our_command")
    their_peak=$(peak_kib sh -c "$their_command")
    our_median=$(median <"$work/ours.ms")
    their_median=$(median <"$work/theirs.ms")
    echo "$title ($runs alternating rounds; ms, median (min-max)):"
    echo "  trovela: $(spread <"$work/ours.ms")   peak memory $((our_peak / 1024)).$((our_peak % 1024 * 10 / 1024)) MiB"
    echo "  $peer_name: $(spread <"$work/theirs.ms")   peak memory $((their_peak / 1024)).$((their_peak % 1024 * 10 / 1024)) MiB"
    if [ "$kind" = throughput ]; then
        ratio=$(echo "$their_median $our_median" | awk '{ printf "%.2f", $1 / $2 }')
        echo "  throughput trovela / $peer_name: $ratio (goal $goal)"
    else
        ratio=$(echo "$our_median $their_median" | awk '{ printf "%.2f", $1 / $2 }')
        echo "  time trovela / $peer_name: $ratio (goal $goal)"
    fi
    echo "  peak memory trovela / $peer_name: $(echo "$our_peak $their_peak" | awk '{ printf "%.2f", $1 / $2 }')"
}

if wants sftp; then
    if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/sshd ]; then
        echo "== SFTP (bench/sftp_upload.sh) =="
        "$root/bench/sftp_upload.sh" "$build_dir" 256 "$runs"
    else
        echo "== SFTP: skipped (needs root and openssh-server) =="
    fi
fi

if wants http; then
    echo "Building the release server stand-in ..." >&2
    # shellcheck disable=SC2046 # pkg-config prints several flags
    g++ -O2 -std=c++17 "$root/bench/stowline_bench_server.cpp" -o "$work/server" \
        $(pkg-config --cflags --libs cpp-httplib libcrypto) -lpthread
    chunk=10485760
    project=$work/upload
    mkdir -p "$project/medium" "$work/pieces"
    head -c $((256 * 1024 * 1024)) /dev/urandom >"$project/medium/app.bin"
    split -b "$chunk" -d -a 4 "$project/medium/app.bin" "$work/pieces/p"
    printf 'name: bench\nversion: 1.0.0+1\n' >"$project/pubspec.yaml"

    # Starts the server with the options "$@"; sets $url and writes the project's settings.
    start_server() {
        rm -f "$work/port"
        "$work/server" "$@" "$work/port" &
        server_pid=$!
        tries=0
        while [ ! -s "$work/port" ]; do
            tries=$((tries + 1))
            [ "$tries" -le 100 ] || { echo "bench: the server did not start" >&2; exit 1; }
            sleep 0.05
        done
        url=http://127.0.0.1:$(cat "$work/port")
        cat >"$project/trovela.yaml" <<EOF2
project:
  name: bench
flavors:
  medium:
    build_commands: []
    output_paths: ["{flavor}/*.bin"]
stowline:
  api_url: $url
  api_key: bench-key
  chunk_size: $chunk
EOF2
        # curl sends the same pieces: one process, one connection, one multipart POST per
        # chunk, with the same headers (and, like trovela, no "Expect: 100-continue").
        : >"$work/curl.cfg"
        index=0
        for piece in "$work"/pieces/p*; do
            [ "$index" -eq 0 ] || echo "next" >>"$work/curl.cfg"
            cat >>"$work/curl.cfg" <<EOF2
url = "$url/api/upload/chunk"
silent
fail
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
    }
    stop_server() {
        kill "$server_pid"
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    }
    ours() {
        (cd "$project" && "$trovela" upload -f medium >"$work/out" 2>&1) &&
            grep -q "✓" "$work/out" || { cat "$work/out" >&2; return 1; }
    }
    our_command="cd '$project' && exec '$trovela' upload -f medium"
    theirs() { curl -K "$work/curl.cfg"; }
    their_command="exec curl -K '$work/curl.cfg'"
    peer_name=curl

    for mode in hashing fast-stub; do
        if [ "$mode" = hashing ]; then start_server; else start_server --fast-stub; fi
        compare "== HTTP upload, 256 MiB in 10 MiB chunks, $mode server ==" throughput ">= 0.95"
        stop_server
    done
fi

if wants build; then
    lines=2000000
    mkdir -p "$work/build"
    cat >"$work/build/trovela.yaml" <<EOF2
project:
  name: bench
flavors:
  lines:
    build_commands:
      - seq $lines
    output_paths: []
EOF2
    # From the project's folder, as a user runs it: a subshell to get there would cost trovela's
    # side a fork that the bare command does not pay.
    cd "$work/build"
    ours() { "$trovela" build -f lines; }
    our_command="exec '$trovela' build -f lines"
    # The same command, started the way trovela starts it.
    theirs() { /bin/sh -c "seq $lines"; }
    their_command="exec /bin/sh -c 'seq $lines'"
    peer_name="bare command"
    compare "== Build printing $lines short lines (seq) ==" throughput ">= 0.75"
    echo "  (goal for trovela's peak memory: <= 8 MiB)"
    # What bounds the figure, alternating with the bare command: the same lines through a
    # pipe alone; read by the cheapest reader (one that drops them, reading the way trovela
    # does); stored in a file in memory, the least that keeping them anywhere costs; and
    # trovela's own start (a build of `true`) beside that reader's (running `true`).
    cat >>"$work/build/trovela.yaml" <<EOF2
  nothing:
    build_commands:
      - "true"
    output_paths: []
EOF2
    piped() { /bin/sh -c "seq $lines | cat >/dev/null"; }
    g++ -O2 "$root/bench/pipe_drain.cpp" -o "$work/pipe_drain"
    drained() { "$work/pipe_drain" "seq $lines"; }
    drained_true() { "$work/pipe_drain" true; }
    memory_folder=/dev/shm
    if [ ! -d "$memory_folder" ] || [ ! -w "$memory_folder" ]; then
        memory_folder=$work
    fi
    lines_file=$memory_folder/trovela-peers-lines.$$
    stored() { /bin/sh -c "seq $lines >'$lines_file'"; }
    started() { "$trovela" build -f nothing; }
    : >"$work/bare.ms"
    : >"$work/piped.ms"
    : >"$work/drained.ms"
    : >"$work/stored.ms"
    : >"$work/started.ms"
    : >"$work/drained_true.ms"
    round=0
    while [ "$round" -lt "$runs" ]; do
        elapsed_ms theirs >>"$work/bare.ms"
        elapsed_ms piped >>"$work/piped.ms"
        elapsed_ms drained >>"$work/drained.ms"
        elapsed_ms stored >>"$work/stored.ms"
        elapsed_ms started >>"$work/started.ms"
        elapsed_ms drained_true >>"$work/drained_true.ms"
        round=$((round + 1))
    done
    bare=$(median <"$work/bare.ms")
    # "name: median (min-max), throughput / bare command: ratio" for the timings in file $2.
    reference() {
        echo "    $1: $(spread <"$2"), throughput / bare command:" \
            "$(echo "$bare $(median <"$2")" | awk '{ printf "%.2f", $1 / $2 }')"
    }
    echo "  for reference, in alternating rounds with the bare command ($(spread <"$work/bare.ms")):"
    reference "seq | cat" "$work/piped.ms"
    reference "read and dropped by bench/pipe_drain.cpp" "$work/drained.ms"
    reference "seq > a file in $memory_folder" "$work/stored.ms"
    echo "    trovela build of \`true\` (start-up and one command): $(spread <"$work/started.ms")," \
        "bench/pipe_drain.cpp running \`true\`: $(spread <"$work/drained_true.ms")"
fi

if wants start; then
    batch=20
    mkdir -p "$work/start"
    printf 'name: bench\nversion: 1.0.0+1\n' >"$work/start/pubspec.yaml"
    printf 'project:\n  name: bench\nflavors: {}\n' >"$work/start/trovela.yaml"
    cd "$work/start"
    "$trovela" version >/dev/null || { "$trovela" version; exit 1; }
    # $batch starts in a row, so that the clock's cost is spread.
    ours() { k=0; while [ $k -lt $batch ]; do "$trovela" version; k=$((k + 1)); done; }
    our_command="exec '$trovela' version"
    theirs() { k=0; while [ $k -lt $batch ]; do git --version; k=$((k + 1)); done; }
    their_command="exec git --version"
    peer_name="git --version"
    compare "== Start-up, time of $batch starts in a row ==" time "<= 2.5"
fi
