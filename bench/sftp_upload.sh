#!/bin/sh
# Upload throughput of `trovela upload` over SFTP against OpenSSH's sftp client, to the same
# OpenSSH server in the same run: first over plain loopback, then with 20 ms of round-trip
# delay (a network namespace of its own with a relay that holds the bytes 10 ms each way).
# Also the peak memory of trovela for a small and the large file.
#
# Usage: bench/sftp_upload.sh BUILD_DIR [SIZE_MIB] [RUNS]
# (BUILD_DIR is configured with -DTROVELA_BENCH=ON; trovela and the benchmark programs are
# built there.)
#   WINDOWS="65536 1048576 ..." also times upload_via_sftp with each fixed write window
#   ("auto": the window trovela derives from the measured round trip).
# Needs root (sshd, the network namespace) and openssh-server/openssh-client.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [SIZE_MIB] [RUNS]}"
build_dir=$(cd "$1" && pwd)
. "$root/bench/lib.sh"
size_mib=${2:-256}
runs=${3:-5}
windows=${WINDOWS:-}
build_bench_targets trovela trovela_sftp_bench trovela_delay_relay
trovela=$build_dir/trovela
window_bench=$build_dir/bench/trovela_sftp_bench
relay=$build_dir/bench/trovela_delay_relay
for tool in "$trovela" "$window_bench" "$relay" /usr/sbin/sshd /usr/bin/sftp /usr/bin/time; do
    [ -x "$tool" ] || { echo "missing $tool (install openssh and time)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trovela-sftp-bench-XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home/.ssh" "$work/remote" "$work/project/build" /run/sshd
ssh-keygen -q -t ed25519 -N "" -f "$work/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$work/home/.ssh/id_ed25519"
cp "$work/home/.ssh/id_ed25519.pub" "$work/authorized_keys"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/project/build/big-bench.bin"
head -c "$((16 * 1024 * 1024))" /dev/urandom >"$work/small.bin"
printf 'name: bench\nversion: 1.0.0+1\n' >"$work/project/pubspec.yaml"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts sshd on $1; sets sshd_pid.
start_sshd() {
    cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin yes
StrictModes no
UsePAM no
Subsystem sftp internal-sftp -d $work/remote
EOF
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
    sshd_pid=$!
    i=0
    until grep -q "Server listening" "$work/sshd.log" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 200 ] || { cat "$work/sshd.log" >&2; exit 1; }
        sleep 0.05
    done
}

# Points the project and known_hosts at port $1.
target_port() {
    echo "[127.0.0.1]:$1 $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/home/.ssh/known_hosts"
    cat >"$work/project/trovela.yaml" <<EOF
project:
  name: bench
  output_naming: "{name}.bin"
flavors:
  bench:
    build_commands: []
    output_paths: ["build/*-{flavor}.bin"]
  mem:
    build_commands: []
    output_paths: ["{flavor}/*.bin"]
upload:
  host: 127.0.0.1
  port: $1
  username: $(id -un)
  private_key: ~/.ssh/id_ed25519
EOF
}

run_trovela() {
    (cd "$work/project" && HOME="$work/home" "$trovela" upload -f bench)
}

run_sftp() {
    echo "put $1 sftp.bin" | sftp -q -b - -i "$work/home/.ssh/id_ed25519" \
        -o UserKnownHostsFile="$work/home/.ssh/known_hosts" -P "$2" "$(id -un)@127.0.0.1"
}

# Alternating runs of both clients against port $1; prints the medians and the ratio.
compare() {
    label=$1
    port=$2
    target_port "$port"
    ours=""
    theirs=""
    i=0
    while [ $i -lt "$runs" ]; do
        ours="$ours $(seconds run_trovela)"
        theirs="$theirs $(seconds run_sftp "$work/project/build/big-bench.bin" "$port")"
        i=$((i + 1))
    done
    t_ours=$(echo "$ours" | median)
    t_theirs=$(echo "$theirs" | median)
    echo "$label: ${size_mib} MiB, median of $runs alternating runs"
    echo "  trovela upload: ${t_ours} s ($(echo "scale=1; $size_mib / $t_ours" | bc) MiB/s)  runs:$ours"
    echo "  OpenSSH sftp:   ${t_theirs} s ($(echo "scale=1; $size_mib / $t_theirs" | bc) MiB/s)  runs:$theirs"
    echo "  throughput ratio trovela/sftp: $(echo "scale=2; $t_theirs / $t_ours" | bc)"
    for window in $windows; do
        times=""
        for _ in 1 2 3; do
            times="$times $(HOME="$work/home" "$window_bench" 127.0.0.1 "$port" "$(id -un)" \
                "$work/home/.ssh/id_ed25519" "$work/project/build/big-bench.bin" "$window" |
                cut -d' ' -f1)"
        done
        echo "  write window $window: median $(echo "$times" | median) s  runs:$times"
    done
}

# The peak memory of uploading a copy of $1 alone (flavor "mem").
peak_kib() {
    mkdir -p "$work/project/mem"
    cp "$1" "$work/project/mem/file.bin"
    (cd "$work/project" && HOME="$work/home" /usr/bin/time -f %M "$trovela" upload -f mem 2>&1 >/dev/null | tail -1)
    rm "$work/project/mem/file.bin"
}

if [ "${TROVELA_BENCH_INSIDE:-}" = delayed ]; then
    # Inside the network namespace: loopback only, sshd behind the delaying relay.
    ip link set lo up
    port=$(free_port)
    start_sshd "$port"
    relay_port=$(free_port)
    "$relay" "$relay_port" "$port" 10 &
    relay_pid=$!
    sleep 0.2
    compare "20 ms round trip (relay, 10 ms each way)" "$relay_port"
    echo "peak memory of trovela upload at 20 ms: 16 MiB file $(peak_kib "$work/small.bin") KiB," \
        "${size_mib} MiB file $(peak_kib "$work/project/build/big-bench.bin") KiB"
    kill "$relay_pid" "$sshd_pid"
    exit 0
fi

port=$(free_port)
start_sshd "$port"
compare "loopback" "$port"
target_port "$port"
echo "peak memory of trovela upload: 16 MiB file $(peak_kib "$work/small.bin") KiB," \
    "${size_mib} MiB file $(peak_kib "$work/project/build/big-bench.bin") KiB"
kill "$sshd_pid"
wait "$sshd_pid" 2>/dev/null || true

if unshare -n true 2>/dev/null; then
    TROVELA_BENCH_INSIDE=delayed unshare -n "$0" "$build_dir" "$size_mib" "$runs"
else
    echo "20 ms round trip: skipped, network namespaces are not permitted here"
fi
