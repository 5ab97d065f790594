#!/usr/bin/env bash
# Builds the Debian packages of a build, checks their control data and contents, runs the program the
# main one holds, and has lintian check both where it is installed.
# Usage: PackageTest.sh BUILD_DIR BUILT_PROGRAM ARCHITECTURE LINT, where LINT is "lint" or why not to lint
source "$(dirname "$0")/common.sh"
build=$1 built=$2 architecture=$3 lint=$4

build_packages "$build"
field() { dpkg-deb --field "$1" "$2"; }

[ "$(field "$package" Package)" = roundtrip ] || fail "the package is not named roundtrip"
version=$(field "$package" Version)
[ -n "$version" ] || fail "the package has no version"
depends=$(field "$package" Depends)
[[ "$depends" =~ (^|, )libucl1( \(>= [0-9.]+\))?(,|$) ]] || fail "Depends does not name libucl1: $depends"
[ "$(field "$package" Architecture)" = "$architecture" ] || fail "the package's architecture is not $architecture"
[ "$(field "$debug_package" Package)" = roundtrip-dbgsym ] || fail "the debug package is not named roundtrip-dbgsym"
[ "$(field "$debug_package" Depends)" = "roundtrip (= $version)" ] ||
    fail "the debug package does not depend on this very version: $(field "$debug_package" Depends)"
[ "$(field "$debug_package" Architecture)" = "$architecture" ] || fail "the debug package's architecture is not $architecture"

contents=$(dpkg-deb --contents "$package")
for path in ./usr/bin/roundtrip ./usr/share/man/man1/roundtrip.1.gz ./usr/share/doc/roundtrip/copyright \
    ./usr/share/doc/roundtrip/changelog.Debian.gz; do
    grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
# The changelog's newest entry is this very version, as dpkg reads it.
newest=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/roundtrip/changelog.Debian.gz | zcat | head -n 1)
[[ "$newest" == "roundtrip ($version) "* ]] || fail "the changelog's newest entry is not version $version: $newest"

dpkg-deb --extract "$package" "$scratch/root"
expect_same_report "$scratch/root/usr/bin/roundtrip" "$built"

if [ "$lint" != lint ]; then
    echo "the packages were not linted: $lint"
elif command -v lintian >/dev/null; then
    # Every tag counts, down to the informational ones; both packages in one run, as one source's.
    lintian --display-level '>=info' "$package" "$debug_package" >"$scratch/lintian.log" 2>&1 || true
    grep -v '^running with root privileges' "$scratch/lintian.log" >"$scratch/tags" || true
    [ ! -s "$scratch/tags" ] || { cat "$scratch/tags" >&2; fail "lintian reports tags"; }
    echo "lintian $(lintian --version | sed 's/^Lintian v//') reports no tag on either package"
else
    echo "lintian is not installed here: the packages were not linted"
fi
echo "package $(basename "$package") depends on: $depends"
