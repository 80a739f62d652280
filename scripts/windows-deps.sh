#!/bin/sh
# Builds the libraries that trovela.exe links, as static Windows libraries, from Debian's own
# source packages (`apt-get source`, versions pinned below) with the MinGW-w64 cross compiler,
# into one prefix: $TROVELA_WINDOWS_DEPS, else build-windows/deps. A package whose stamp in
# PREFIX/stamps names its pinned version and recipe is not built again, so a complete prefix
# costs only a check. Nothing is downloaded from anywhere but Debian's archive; a deb-src entry for the
# machine's own Debian suites is added (in a sources file of its own) when none is there.
#
# Usage: scripts/windows-deps.sh
# Prints the prefix on its last line. Needs root (or sudo) only while it installs Debian
# packages (scripts/setup.sh windows) and adds the deb-src entry. The downloaded source
# packages stay in PREFIX-src/download; TROVELA_JOBS sets the parallel jobs (default 3).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. "$root/scripts/debian-source.sh"

prefix=$(in_tree "${TROVELA_WINDOWS_DEPS:-build-windows/deps}")
work=$prefix-src
jobs=${TROVELA_JOBS:-3}
toolchain=$root/cmake/toolchain-mingw64.cmake
triplet=x86_64-w64-mingw32

# Source package, exact version, the revision of our recipe for it (raised when its build_*
# function below changes, so that the package is built again) and, for a package taken from
# another Debian suite than the machine's, that suite: bookworm's releases of the libraries
# the Linux build links through the -dev packages. Where bookworm-security has a newer
# revision whose source the machine's archive does not serve, the bookworm revision is
# pinned; moving to another revision is a change of its line here. libssh2 is trixie's: from
# 1.11 on its Windows CNG side signs and checks RSA keys with SHA-2 and has ECDSA, without
# which it could reach no server that keeps OpenSSH's default algorithms.
PINNED="
zlib 1:1.2.13.dfsg-1 1
pcre2 10.42-1 1
libssh2 1.11.1-1+deb13u2 2 trixie
curl 7.88.1-10+deb12u15 1
http-parser 2.9.4-5 1
libgit2 1.5.1+ds-1+deb12u1 2
yaml-cpp 0.7.0+dfsg-8 1
fmtlib 9.1.0+ds1-2 1
cli11 2.1.2+ds-1 1
nlohmann-json3 3.11.2-2 1
tomlplusplus 3.3.0+ds-1 1
googletest 1.12.1-0.2 1
"

log() { echo "windows-deps: $*" >&2; }

stamp_of() { echo "$prefix/stamps/$1"; }

is_built() { # package version recipe
    [ -f "$(stamp_of "$1")" ] && [ "$(cat "$(stamp_of "$1")")" = "$2 $3" ]
}

all_built() {
    while read -r package version recipe suite <&3; do
        [ -n "$package" ] || continue
        is_built "$package" "$version" "$recipe" || return 1
    done 3<<EOF
$PINNED
EOF
}

# apt options that read the source index of Debian suite $1 alone, from an apt state of our
# own in $work/apt-$1: the machine's own sources and package lists are left as they are.
suite_apt_options() { # suite
    state="$work/apt-$1"
    options="-o Dir::Etc::sourcelist=$state/deb-src.sources -o Dir::Etc::sourceparts=$state/parts"
    options="$options -o Dir::State::Lists=$state/lists -o Dir::Cache=$state/cache"
    if [ ! -f "$state/updated" ]; then
        mkdir -p "$state/lists/partial" "$state/cache" "$state/parts"
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$1" >"$state/deb-src.sources"
        # shellcheck disable=SC2086 # the options are words without blanks
        apt-get -q $options update </dev/null >&2
        touch "$state/updated"
    fi
    echo "$options"
}

# Unpacks PACKAGE=VERSION (of SUITE when given) into $work/PACKAGE (fresh each time) and
# prints that folder.
fetch() { # package version [suite]
    options=""
    if [ -n "${3:-}" ]; then
        options=$(suite_apt_options "$3")
    fi
    if ! unpack_source "$1" "$2" "$work/$1" "$options"; then
        log "cannot fetch the source package $1 $2 from Debian's archive; if the archive has"
        log "moved on to another revision, pin that one in scripts/windows-deps.sh"
        exit 1
    fi
    echo "$work/$1"
}

# toml++ is used as a header-only library, so its headers are all of it that the program
# takes: they come from its -dev package, whose files are those of the source package's
# include/ folder (this archive serves the package but not always its source). Unpacked into
# $work/tomlplusplus with the layout of a source folder: include/ and debian/copyright.
fetch_tomlplusplus() { # package version
    mkdir -p "$work/download"
    if ! (cd "$work/download" && apt-get download -q "libtomlplusplus-dev=$2" </dev/null >&2); then
        log "cannot fetch libtomlplusplus-dev $2 from Debian's archive; if the archive has"
        log "moved on to another revision, pin that one in scripts/windows-deps.sh"
        exit 1
    fi
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1/debian"
    dpkg-deb -x "$(ls "$work/download"/libtomlplusplus-dev_*"${2#*:}"_*.deb)" "$work/$1/package"
    mv "$work/$1/package/usr/include" "$work/$1/include"
    cp "$work/$1/package/usr/share/doc/libtomlplusplus-dev/copyright" "$work/$1/debian/copyright"
    echo "$work/$1"
}

cmake_build() { # source-folder build-folder cmake-options...
    source=$1
    build=$2
    shift 2
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTROVELA_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >&2
    cmake --build "$build" -j"$jobs" >&2
    cmake --install "$build" >&2
}

# The licence notices that the Windows package ships next to the program.
keep_copyright() { # package source-folder
    mkdir -p "$prefix/share/licenses/$1"
    cp "$2/debian/copyright" "$prefix/share/licenses/$1/copyright"
}

build_zlib() { # source
    # Debian's tarball leaves out zlib's Windows makefiles; the library is these few files.
    (
        cd "$1"
        for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
            inffast inflate inftrees trees uncompr zutil; do
            "$triplet-gcc-posix" -O2 -c "$file.c" -o "$file.o"
        done
        "$triplet-ar" rcs libz.a ./*.o
    ) >&2
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$1/libz.a" "$prefix/lib/"
    cp "$1/zlib.h" "$1/zconf.h" "$prefix/include/"
}

build_pcre2() {
    cmake_build "$1" "$1/build" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
        -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
        -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF \
        -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
}

build_libssh2() {
    # ECDSA through CNG needs Windows 10, as the program does anyway. The files of another
    # libssh2 version go first: its CMake package had another name.
    rm -rf "$prefix/lib/cmake/libssh2" "$prefix/lib/pkgconfig/libssh2.pc" "$prefix/include/libssh2"*.h
    cmake_build "$1" "$1/build" -DCRYPTO_BACKEND=WinCNG -DENABLE_ECDSA_WINCNG=ON \
        -DENABLE_ZLIB_COMPRESSION=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_EXAMPLES=OFF
}

build_curl() {
    # HTTP and HTTPS only, TLS through Schannel; the roots come from the program, so no
    # bundle path is compiled in.
    cmake_build "$1" "$1/build" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF \
        -DCURL_STATICLIB=ON
}

build_http_parser() {
    # One C file; libgit2 takes it as its "system" http-parser since Debian strips the copy
    # bundled with libgit2.
    (cd "$1" && "$triplet-gcc-posix" -O2 -c http_parser.c -o http_parser.o &&
        "$triplet-ar" rcs libhttp_parser.a http_parser.o) >&2
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$1/libhttp_parser.a" "$prefix/lib/"
    cp "$1/http_parser.h" "$prefix/include/"
}

build_libgit2() {
    # Local repositories only: trovela never fetches or pushes, so no HTTPS, SSH or WinHTTP.
    # PCRE2 is the static library: its header must not declare DLL imports.
    cmake_build "$1" "$1/build" -DCMAKE_C_FLAGS=-DPCRE2_STATIC -DUSE_HTTPS=OFF -DUSE_SSH=OFF -DUSE_WINHTTP=OFF \
        -DUSE_NTLMCLIENT=OFF -DUSE_GSSAPI=OFF -DUSE_BUNDLED_ZLIB=OFF -DUSE_HTTP_PARSER=system -DREGEX_BACKEND=pcre2 \
        -DBUILD_TESTS=OFF -DBUILD_CLI=OFF -DBUILD_EXAMPLES=OFF -DBUILD_FUZZERS=OFF
}

build_yaml_cpp() {
    cmake_build "$1" "$1/build" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
        -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
}

build_fmtlib() {
    cmake_build "$1" "$1/build" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

build_cli11() {
    cmake_build "$1" "$1/build" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
        -DCLI11_BUILD_DOCS=OFF -DCLI11_SINGLE_FILE=OFF
}

build_nlohmann_json3() {
    cmake_build "$1" "$1/build" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_tomlplusplus() {
    # Used as a header-only library (TOML_HEADER_ONLY=1): its headers are the library.
    mkdir -p "$prefix/include"
    rm -rf "$prefix/include/toml++"
    cp -r "$1/include/toml++" "$prefix/include/"
}

build_googletest() {
    cmake_build "$1" "$1/build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

if ! all_built; then
    "$root/scripts/setup.sh" windows
    ensure_deb_src
    mkdir -p "$prefix/stamps" "$work"
    while read -r package version recipe suite <&3; do
        [ -n "$package" ] || continue
        if is_built "$package" "$version" "$recipe"; then
            continue
        fi
        log "building $package $version"
        name=$(echo "$package" | tr '-' '_')
        if command -v "fetch_$name" >/dev/null 2>&1; then
            source=$("fetch_$name" "$package" "$version")
        else
            source=$(fetch "$package" "$version" "$suite")
        fi
        "build_$name" "$source"
        keep_copyright "$package" "$source"
        echo "$version $recipe" >"$(stamp_of "$package")"
        rm -rf "$source"
    done 3<<EOF
$PINNED
EOF
    log "all libraries are in $prefix"
fi
echo "$prefix"
