#!/bin/sh
# Upload throughput of trovela over SFTP against OpenSSH's sftp client, to the same server in
# the same run, in alternating rounds: one large file with `trovela upload`, and 20 files of
# 4 MiB in one session (through upload_via_sftp, since one flavor names one file per
# architecture). First over plain loopback, then with 20 ms of round-trip delay (a network
# namespace of its own with a relay that holds the bytes 10 ms each way). Each side's time is
# the median with min and max, and its peak memory (largest process) the median.
#
# Usage: bench/sftp_upload.sh BUILD_DIR [SIZE_MIB] [RUNS]
# (BUILD_DIR is configured with -DTROVELA_BENCH=ON; trovela and the benchmark programs are
# built there.)
#   SERVER=proftpd       ProFTPD's mod_sftp instead of OpenSSH's sshd (needs proftpd-core
#                        and proftpd-mod-crypto).
#   SFTP_OPTIONS="..."   more options for sftp, for example the cipher and MAC trovela
#                        negotiates: "-c aes128-ctr -o MACs=hmac-sha2-256".
#   BEFORE=DIR           also times an older build in DIR (its trovela and
#                        bench/trovela_sftp_bench) in the same rounds.
#   DELAYED=0            skips the 20 ms part.
#   TMPDIR=DIR           where the files go (default: /dev/shm, in memory, when there is one).
# Needs root (the servers, the network namespace), openssh-server, openssh-client and time.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [SIZE_MIB] [RUNS]}"
build_dir=$(cd "$1" && pwd)
. "$root/bench/lib.sh"
size_mib=${2:-256}
runs=${3:-5}
server=${SERVER:-openssh}
before=${BEFORE:-}
if [ "${TROVELA_BENCH_INSIDE:-}" != delayed ]; then
    build_bench_targets trovela trovela_sftp_bench trovela_delay_relay
fi
trovela=$build_dir/trovela
many_bench=$build_dir/bench/trovela_sftp_bench
relay=$build_dir/bench/trovela_delay_relay
for tool in "$trovela" "$many_bench" "$relay" /usr/bin/sftp /usr/bin/time; do
    [ -x "$tool" ] || { echo "missing $tool (install openssh and time)" >&2; exit 1; }
done
if [ -n "$before" ]; then
    before=$(cd "$before" && pwd)
    [ -x "$before/trovela" ] && [ -x "$before/bench/trovela_sftp_bench" ] ||
        { echo "BEFORE=$before lacks trovela or bench/trovela_sftp_bench" >&2; exit 1; }
fi

# The files (sent and received) live in memory (/dev/shm) when TMPDIR is not set, so that the
# figures are the transfer's and not the disk's: a disk's writeback of 256 MiB made rounds of
# both clients vary twofold.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=/dev/shm
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/trovela-sftp-bench-XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home/.ssh" "$work/remote" "$work/project/build" "$work/many" /run/sshd
ssh-keygen -q -t ecdsa -m PEM -N "" -f "$work/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$work/home/.ssh/id_ed25519"
cp "$work/home/.ssh/id_ed25519.pub" "$work/authorized_keys"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/project/build/big-bench.bin"
i=1
while [ $i -le 20 ]; do
    head -c "$((4 * 1024 * 1024))" /dev/urandom >"$work/many/file$i.bin"
    i=$((i + 1))
done
printf 'name: bench\nversion: 1.0.0+1\n' >"$work/project/pubspec.yaml"
user=$(id -un)

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the server on $1; sets server_pid.
start_server() {
    if [ "$server" = proftpd ]; then
        user=bench
        ssh-keygen -e -f "$work/home/.ssh/id_ed25519.pub" >"$work/authorized_rfc4716"
        echo "bench:x:$(id -u):$(id -g)::$work/remote:/bin/sh" >"$work/passwd"
        echo "bench:x:$(id -g):" >"$work/group"
        chmod 600 "$work/passwd" "$work/group"
        rm -f "$work/proftpd.pid"
        cat >"$work/proftpd.conf" <<CONF
ServerType standalone
DefaultAddress 127.0.0.1
SocketBindTight on
Port $1
UseIPv6 off
UseReverseDNS off
PidFile $work/proftpd.pid
ScoreboardFile $work/scoreboard
DelayTable none
WtmpLog off
User root
Group root
ModulePath /usr/lib/proftpd
LoadModule mod_sftp.c
AuthOrder mod_auth_file.c
AuthUserFile $work/passwd
AuthGroupFile $work/group
RequireValidShell off
RootLogin on
AllowOverwrite on
SFTPEngine on
SFTPLog $work/server.log
SFTPHostKey $work/host_key
SFTPAuthorizedUserKeys file:$work/authorized_rfc4716
SFTPAuthMethods publickey
CONF
        /usr/sbin/proftpd -n -q -c "$work/proftpd.conf" 2>>"$work/server.log" &
        server_pid=$!
        ready="test -f $work/proftpd.pid"
    else
        cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin yes
StrictModes no
UsePAM no
Subsystem sftp internal-sftp -d $work/remote
CONF
        /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/server.log" &
        server_pid=$!
        ready="grep -q 'Server listening' $work/server.log"
    fi
    i=0
    until sh -c "$ready" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 200 ] || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.05
    done
}

# Points the project and known_hosts at port $1.
target_port() {
    echo "[127.0.0.1]:$1 $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/home/.ssh/known_hosts"
    cat >"$work/project/trovela.yaml" <<CONF
project:
  name: bench
  output_naming: "{name}.bin"
flavors:
  bench:
    build_commands: []
    output_paths: ["build/*-{flavor}.bin"]
upload:
  host: 127.0.0.1
  port: $1
  username: $user
  private_key: ~/.ssh/id_ed25519
CONF
    printf '' >"$work/many.batch"
    for f in "$work"/many/*.bin; do
        echo "put $f" >>"$work/many.batch"
    done
    echo "put $work/project/build/big-bench.bin sftp.bin" >"$work/big.batch"
}

# Runs "$@" with its output discarded; prints its wall seconds and its peak memory in KiB (of
# the largest process it waited for). A failure ends the benchmark.
measure() {
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/rss" -f %M "$@" >"$work/out" 2>&1 ||
        { cat "$work/out" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | bc) $(tail -1 "$work/rss")"
}

# One round of client $1 for case $2 (big or many) against port $3.
run_client() {
    case "$1:$2" in
        trovela:big) measure env HOME="$work/home" sh -c "cd '$work/project' && exec '$trovela' upload -f bench" ;;
        before:big) measure env HOME="$work/home" sh -c "cd '$work/project' && exec '$before/trovela' upload -f bench" ;;
        trovela:many) measure env HOME="$work/home" "$many_bench" 127.0.0.1 "$3" "$user" \
            "$work/home/.ssh/id_ed25519" auto "$work"/many/*.bin ;;
        before:many) measure env HOME="$work/home" "$before/bench/trovela_sftp_bench" 127.0.0.1 "$3" \
            "$user" "$work/home/.ssh/id_ed25519" auto "$work"/many/*.bin ;;
        # shellcheck disable=SC2086
        sftp:*) measure sftp -q ${SFTP_OPTIONS:-} -b "$work/$2.batch" -i "$work/home/.ssh/id_ed25519" \
            -o UserKnownHostsFile="$work/home/.ssh/known_hosts" -P "$3" "$user@127.0.0.1" ;;
    esac
}

# Alternating rounds of every client for case $2 against port $3; prints each side's median
# time with min and max, throughput, median peak memory, and the ratio to sftp.
compare() {
    label=$1
    kind=$2
    port=$3
    mib=$([ "$kind" = big ] && echo "$size_mib" || echo 80)
    clients="trovela sftp"
    [ -z "$before" ] || clients="trovela before sftp"
    for client in $clients; do
        : >"$work/times.$client"
        : >"$work/kib.$client"
    done
    i=0
    while [ $i -lt "$runs" ]; do
        for client in $clients; do
            set -- $(run_client "$client" "$kind" "$port")
            echo "$1" >>"$work/times.$client"
            echo "$2" >>"$work/kib.$client"
        done
        i=$((i + 1))
    done
    t_sftp=$(median <"$work/times.sftp")
    what=$([ "$kind" = big ] && echo "one ${size_mib} MiB file" || echo "20 files of 4 MiB")
    echo "$label, $what, $server server, median of $runs alternating rounds (min-max):"
    for client in $clients; do
        t=$(median <"$work/times.$client")
        lo=$(sort -n "$work/times.$client" | head -1)
        hi=$(sort -n "$work/times.$client" | tail -1)
        name=$client
        [ "$client" != trovela ] || name="trovela (this build)"
        [ "$client" != before ] || name="trovela (BEFORE)"
        [ "$client" != sftp ] || name="OpenSSH sftp ${SFTP_OPTIONS:-}"
        printf '  %-30s %7.3f s (%.3f-%.3f)  %6.1f MiB/s  peak %6d KiB  ratio to sftp %.2f\n' \
            "$name" "$t" "$lo" "$hi" "$(echo "scale=2; $mib / $t" | bc)" \
            "$(median <"$work/kib.$client" | cut -d. -f1)" "$(echo "scale=3; $t_sftp / $t" | bc)"
    done
}

run_all() {
    port=$(free_port)
    start_server "$port"
    serve_port=$port
    if [ -n "${1:-}" ]; then
        serve_port=$(free_port)
        "$relay" "$serve_port" "$port" 10 &
        relay_pid=$!
        sleep 0.2
    fi
    target_port "$serve_port"
    compare "$2" big "$serve_port"
    compare "$2" many "$serve_port"
    [ -z "${1:-}" ] || kill "$relay_pid"
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
}

if [ "${TROVELA_BENCH_INSIDE:-}" = delayed ]; then
    # Inside the network namespace: loopback only, the server behind the delaying relay.
    ip link set lo up
    run_all relay "20 ms round trip (relay, 10 ms each way)"
    exit 0
fi

run_all "" "loopback"
if [ "${DELAYED:-1}" = 0 ]; then
    exit 0
fi
if unshare -n true 2>/dev/null; then
    TROVELA_BENCH_INSIDE=delayed unshare -n "$0" "$build_dir" "$size_mib" "$runs"
else
    echo "20 ms round trip: skipped, network namespaces are not permitted here"
fi
