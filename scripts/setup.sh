#!/bin/sh
# Installs every Debian package that building, running and testing trovela needs.
# Then builds the static fmt that trovela links (scripts/static-fmt.sh).
# Non-interactive and idempotent: when everything is present it only checks and returns.
# `scripts/setup.sh windows` also installs what cross-builds and tests trovela.exe.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-dev
libgit2-dev libssh2-1-dev libcurl4-openssl-dev libssl-dev
libyaml-cpp-dev nlohmann-json3-dev libcli11-dev libpcre2-dev libfmt-dev libtomlplusplus-dev
libgtest-dev libgmock-dev libcpp-httplib-dev openssh-server openssh-client
time bc iproute2 python3 curl
zsh fish python3-jsonschema python3-yaml dpkg-dev file groff-base
proftpd-core proftpd-mod-crypto openssl
"
# The Cargo workspace tests check a bumped workspace with cargo itself; a cargo of the
# user's own (rustup) is used when there is one.
if ! command -v cargo >/dev/null 2>&1; then
    PACKAGES="$PACKAGES cargo"
fi
if [ "${1:-}" = windows ]; then
    PACKAGES="$PACKAGES
g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
mingw-w64-x86-64-dev wine wine64 dpkg-dev ca-certificates
"
fi

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

install_missing() {
    echo "Installing:$missing" >&2
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    # The servers among these packages (sshd, ProFTPD) are for the tests, which start their own
    # on loopback ports; keep the packages from starting system services while they install.
    POLICY=/usr/sbin/policy-rc.d
    if [ ! -e "$POLICY" ]; then
        printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
        $SUDO chmod 755 "$POLICY"
        trap '$SUDO rm -f "$POLICY"' EXIT
    fi
    # Other package installs on the machine may hold apt's lock for a while.
    $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 </dev/null
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 $missing </dev/null
}

if [ -n "$missing" ]; then
    install_missing
fi

# The program that runs the local commands links the C++ libraries in when a static fmt is
# there (cmake/FrontLibraries.cmake); without one it links the shared ones and starts slower.
if [ "${1:-}" != windows ] && ! "$(dirname "$0")/static-fmt.sh" >/dev/null; then
    echo "setup: no static fmt was built; trovela will link the shared C++ libraries" >&2
fi
