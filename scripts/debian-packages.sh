#!/usr/bin/env bash
# Builds the Debian source package and both binary packages of this working tree with dpkg-buildpackage,
# unsigned, in a copy of the tree in a fresh temporary folder, and leaves every artefact (.dsc, source
# tarball, the two .deb, .buildinfo, .changes) and the build's log in OUT_DIR, which it empties first.
# Installs nothing: the build dependencies must be there. ROUNDTRIP_PACKAGE_JOBS sets the parallel jobs.
# Usage: debian-packages.sh OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
version=$(dpkg-parsechangelog --file "$root/debian/changelog" --show-field Version)
find "$out" -mindepth 1 -delete
# A folder of its own, whose path holds nothing that Debian's compiler flags could not carry.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/roundtrip-$version
mkdir -p "$tree"

# The tracked files and the untracked ones git does not ignore, as the working tree has them; without
# git, everything but the build trees.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$tree")
else
    tar -C "$root" --exclude=./build --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
fi

# dpkg-buildpackage puts what it builds beside the tree it builds.
if ! (cd "$tree" && dpkg-buildpackage --no-sign --jobs-try="${ROUNDTRIP_PACKAGE_JOBS:-auto}") >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "dpkg-buildpackage failed; its whole log is $out/build.log" >&2
    exit 1
fi
find "$work" -maxdepth 1 -type f -exec mv -t "$out" {} +
