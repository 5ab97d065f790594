#!/usr/bin/env bash
# Checks the Debian packages that debhelper built: their control data and contents, the program the main
# one holds, and lintian on the source and both binary packages together, down to its informational tags.
# Usage: PackageTest.sh PACKAGES_DIR BUILT_PROGRAM ARCHITECTURE VERSION
source "$(dirname "$0")/common.sh"
folder=$1 built=$2 architecture=$3 version=$4

find_packages "$folder"
field() { dpkg-deb --field "$1" "$2"; }

[ "$(field "$package" Package)" = roundtrip ] || fail "the package is not named roundtrip"
[ "$(field "$package" Version)" = "$version" ] ||
    fail "the package's version $(field "$package" Version) is not the project's $version"
depends=$(field "$package" Depends)
[[ "$depends" =~ (^|, )libucl1( \(>= [0-9.]+\))?(,|$) ]] || fail "Depends does not name libucl1: $depends"
[ "$(field "$package" Architecture)" = "$architecture" ] || fail "the package's architecture is not $architecture"
[ "$(field "$debug_package" Package)" = roundtrip-dbgsym ] || fail "the debug package is not named roundtrip-dbgsym"
[ "$(field "$debug_package" Depends)" = "roundtrip (= $version)" ] ||
    fail "the debug package does not depend on this very version: $(field "$debug_package" Depends)"
[ "$(field "$debug_package" Architecture)" = "$architecture" ] || fail "the debug package's architecture is not $architecture"
grep -q "^ [0-9a-f]\{32\} [0-9]* [a-z]* [a-z]* roundtrip_${version}\.dsc$" "$changes" ||
    fail "the .changes lists no source package"

contents=$(dpkg-deb --contents "$package")
for path in ./usr/bin/roundtrip ./usr/share/man/man1/roundtrip.1.gz ./usr/share/doc/roundtrip/copyright \
    ./usr/share/doc/roundtrip/changelog.gz ./usr/share/doc/roundtrip/README.md.gz; do
    grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
# The changelog's newest entry is this very version, as dpkg reads it.
newest=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/roundtrip/changelog.gz | zcat | head -n 1)
[[ "$newest" == "roundtrip ($version) "* ]] || fail "the changelog's newest entry is not version $version: $newest"

dpkg-deb --extract "$package" "$scratch/root"
expect_same_report "$scratch/root/usr/bin/roundtrip" "$built"

# Every tag counts, down to the informational ones, but one: debian/control names the Debian policy it
# was checked against, Debian 13's, and another release's lintian says its own policy is older or newer.
lintian --display-level '>=info' "$changes" >"$scratch/lintian.log" 2>&1 || true
policy='^[A-Z]: roundtrip source: (newer|out-of-date)-standards-version '
grep -v -E "^running with root privileges|$policy" "$scratch/lintian.log" >"$scratch/tags" || true
[ ! -s "$scratch/tags" ] || { cat "$scratch/tags" >&2; fail "lintian reports tags"; }
grep -E "$policy" "$scratch/lintian.log" | sed 's/^/this release'"'"'s lintian compares the policy version: /' || true
echo "lintian $(lintian --version | sed 's/^Lintian v//') reports no other tag on the source or either package"
echo "package $(basename "$package") depends on: $depends"
