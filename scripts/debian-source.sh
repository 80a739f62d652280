# Helpers for scripts that build libraries from Debian's own source packages; sourced, not run.
# The caller sets `root` (the source tree) and defines `log`.

# Adding a source index takes root.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# PATH as an absolute path; a relative one is taken from the source tree.
in_tree() { # path
    case $1 in
    /*) echo "$1" ;;
    *) echo "$root/$1" ;;
    esac
}

# A deb-src line for each Debian deb line, unless apt already knows some source index.
ensure_deb_src() {
    # shellcheck disable=SC2016 # apt's own template, not the shell's
    if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
        return
    fi
    entries=$(python3 "$root/scripts/debian-deb-src.py")
    if [ -z "$entries" ]; then
        log "apt has no Debian archive entry to take source packages from"
        return 1
    fi
    log "adding deb-src entries for the machine's Debian suites"
    printf '# Added by trovela scripts: Debian source packages of the libraries trovela links.\n%s\n' \
        "$entries" | $SUDO tee /etc/apt/sources.list.d/trovela-deb-src.sources >/dev/null
    $SUDO apt-get update -q -o DPkg::Lock::Timeout=600 </dev/null >&2
}

# Unpacks the source package PACKAGE=VERSION into FOLDER (made afresh); the downloaded files
# stay in FOLDER's parent, under download/. APT_OPTIONS (words without blanks) choose another
# source index than the machine's. Fails when the archive does not serve that version.
unpack_source() { # package version folder [apt-options]
    download=$(dirname "$3")/download
    mkdir -p "$download"
    # shellcheck disable=SC2086 # the options are words without blanks
    (cd "$download" && apt-get ${4:-} source -q --download-only "$1=$2" </dev/null >&2) || return 1
    rm -rf "${3:?}"
    # apt checked every file against the archive's signed index; the .dsc signature itself
    # would need the Debian keyring, which adds nothing to that.
    dpkg-source --no-check -x "$download/${1}_${2#*:}.dsc" "$3" >&2
}
