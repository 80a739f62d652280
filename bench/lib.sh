# Shared by the benchmark scripts: the median, wall-clock timing, the check for /usr/bin/time,
# building trovela in $build_dir (from the sources in $root), setting $trovela to the binary,
# and building the benchmark programs there.

# The median of the numbers on standard input (separated by spaces or line breaks); for an
# even count, the mean of the two middle ones.
median() {
    tr ' ' '\n' | grep . | sort -n |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Runs "$@" with all output discarded; prints its wall time in milliseconds.
time_ms() {
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || true
    echo $(($(now_ms) - start))
}

# Runs "$@" with its output discarded and prints its wall time in seconds; a failure ends the
# benchmark.
seconds() {
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

require_time() {
    if [ ! -x /usr/bin/time ]; then
        echo "bench: /usr/bin/time is missing (Debian package 'time')" >&2
        exit 1
    fi
}

build_trovela() {
    echo "Building trovela in $build_dir ..." >&2
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVELA_TESTS=OFF \
        >/dev/null
    cmake --build "$build_dir" --target trovela >/dev/null
    trovela=$build_dir/trovela
}

# Builds the targets named in "$@" in $build_dir with the benchmark programs turned on
# (TROVELA_BENCH, off by default); an existing configuration keeps its other settings.
build_bench_targets() {
    echo "Building $* in $build_dir ..." >&2
    if [ -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build_dir" -DTROVELA_BENCH=ON >/dev/null
    else
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTROVELA_TESTS=OFF -DTROVELA_BENCH=ON >/dev/null
    fi
    cmake --build "$build_dir" --target "$@" >/dev/null
}

# "median (min-max)" of the numbers on standard input.
spread() {
    tr ' ' '\n' | grep . | sort -n |
        awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s (%s-%s)", m, v[1], v[NR] }'
}

# Runs "$@" with all output discarded; prints its wall time in milliseconds, to the
# microsecond. A failure ends the benchmark.
elapsed_ms() {
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$start $end" | awk '{ printf "%.3f\n", ($2 - $1) / 1e6 }'
}

# The peak memory (maximum resident set) of "$@" in KiB; its output is discarded.
peak_kib() {
    /usr/bin/time -f "%M" -o "${TMPDIR:-/tmp}/trovela-peak.$$" "$@" >/dev/null 2>&1 || true
    tail -n 1 "${TMPDIR:-/tmp}/trovela-peak.$$"
    rm -f "${TMPDIR:-/tmp}/trovela-peak.$$"
}
