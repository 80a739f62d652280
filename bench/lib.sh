# Shared by the benchmark scripts: checks for /usr/bin/time and builds trovela in $build_dir
# (from the sources in $root), setting $trovela to the binary.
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
