#!/usr/bin/env python3
"""Prints, as one deb822 sources file, a deb-src entry for every Debian archive entry that
apt's deb lines name (URIs, suites, components and keyring kept), so that `apt-get source`
fetches from the same suites the machine installs from. Prints nothing when there is none."""
import glob
import re
import sys


def one_line_entries():
    files = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in files:
        try:
            with open(path, encoding="utf-8") as handle:
                lines = handle.read().splitlines()
        except OSError:
            continue
        for line in lines:
            line = line.split("#", 1)[0].strip()
            match = re.match(r"deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
            if not match:
                continue
            options, uri, suite, components = match.groups()
            signed_by = ""
            for option in (options or "").split():
                if option.startswith("signed-by="):
                    signed_by = option[len("signed-by="):]
            yield {"URIs": uri, "Suites": suite, "Components": components,
                   "Signed-By": signed_by}


def deb822_entries():
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        try:
            with open(path, encoding="utf-8") as handle:
                text = handle.read()
        except OSError:
            continue
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            key = None
            for line in stanza.splitlines():
                if line.startswith("#"):
                    continue
                if line[:1] in (" ", "\t") and key:
                    fields[key] += "\n" + line
                    continue
                if ":" in line:
                    key, value = line.split(":", 1)
                    key = key.strip().lower()
                    fields[key] = value.strip()
            if "deb" not in fields.get("types", "").split():
                continue
            if fields.get("enabled", "yes").lower() == "no":
                continue
            # A key written inline spans several lines; only a keyring path is carried over.
            signed_by = fields.get("signed-by", "")
            if "\n" in signed_by:
                signed_by = ""
            yield {"URIs": fields.get("uris", ""), "Suites": fields.get("suites", ""),
                   "Components": fields.get("components", ""), "Signed-By": signed_by}


def main():
    stanzas = []
    for entry in list(one_line_entries()) + list(deb822_entries()):
        # Only Debian's own archive (and its mirrors and security archive) has the source
        # packages pinned by scripts/windows-deps.sh.
        if "debian" not in entry["URIs"] or not entry["Suites"]:
            continue
        lines = ["Types: deb-src"]
        for key in ("URIs", "Suites", "Components", "Signed-By"):
            if entry[key]:
                lines.append(f"{key}: {entry[key]}")
        stanza = "\n".join(lines)
        if stanza not in stanzas:
            stanzas.append(stanza)
    if stanzas:
        sys.stdout.write("\n\n".join(stanzas) + "\n")


main()
