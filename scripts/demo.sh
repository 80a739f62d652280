#!/bin/sh
# A whole release of the example app with trovela: bump, build, upload, notify. The release
# server and the Discord webhook are loopback stand-ins (tools/stand-in); the release runs on
# a copy of examples/flutter-app, which stays as it is. Needs no terminal.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVELA_TESTS=ON >/dev/null
cmake --build build --target trovela trovela-stand-in
trovela="$(pwd)/build/trovela"
stand_in="$(pwd)/build/tools/trovela-stand-in"

work=$(mktemp -d)
stand_in_pid=
cleanup() {
    if [ -n "$stand_in_pid" ]; then
        kill "$stand_in_pid" 2>/dev/null || true
        wait "$stand_in_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The copy, made a git repository with a little history so that the message lists commits.
cp -R examples/flutter-app "$work/"
app="$work/flutter-app"
if command -v git >/dev/null 2>&1; then
    git -C "$app" init -q
    git -C "$app" add pubspec.yaml
    git -C "$app" -c user.name=Demo -c user.email=demo@example.com commit -q -m "Start WeatherNow"
    git -C "$app" add trovela.yaml
    git -C "$app" -c user.name=Demo -c user.email=demo@example.com commit -q \
        -m "Release WeatherNow with trovela"
fi

# The stand-ins listen on free loopback ports and say which in endpoints.env; what they
# receive stays in build/demo-release after the demo.
landed="$(pwd)/build/demo-release"
rm -rf "$landed"
mkdir -p "$landed"
"$stand_in" "$landed" >"$work/stand-in.log" 2>&1 &
stand_in_pid=$!
tries=0
while [ ! -f "$landed/endpoints.env" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$stand_in_pid" 2>/dev/null; then
        cat "$work/stand-in.log" >&2
        echo "demo: the stand-in did not start" >&2
        exit 1
    fi
    sleep 0.1
done
. "$landed/endpoints.env"

# What trovela.yaml takes from the environment; loopback traffic never goes through a proxy.
STOWLINE_URL=$RELEASE_SERVER_URL
STOWLINE_API_KEY=demo-api-key
DISCORD_WEBHOOK_URL=$WEBHOOK_URL
no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
NO_PROXY=$no_proxy
export STOWLINE_URL STOWLINE_API_KEY DISCORD_WEBHOOK_URL no_proxy NO_PROXY

echo "\$ trovela version"
"$trovela" -C "$app" version
echo "\$ trovela prod"
"$trovela" -C "$app" prod
echo "\$ trovela version"
"$trovela" -C "$app" version

# Stop the stand-in so that it writes out everything it received, then show it.
kill "$stand_in_pid"
wait "$stand_in_pid" || true
stand_in_pid=

echo
echo "The release server received (kept in $landed/releases):"
for file in "$landed"/releases/*; do
    [ -e "$file" ] || continue
    printf '  %s: %s' "$(basename "$file")" "$(cat "$file")"
    echo
done
echo
echo "The webhook received (kept in $landed/messages):"
sed -n 's/^    /  /p' "$work/stand-in.log"
