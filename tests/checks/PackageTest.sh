#!/usr/bin/env bash
# Builds the Debian package of a build, checks its control data and contents, and runs the program it holds.
# Usage: PackageTest.sh BUILD_DIR BUILT_PROGRAM ARCHITECTURE
source "$(dirname "$0")/common.sh"
build=$1 built=$2 architecture=$3

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
packages=("$scratch"/out/roundtrip_*.deb)
[ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || fail "expected one roundtrip_*.deb, found: ${packages[*]}"
package=${packages[0]}

[ "$(dpkg-deb --field "$package" Package)" = roundtrip ] || fail "the package is not named roundtrip"
[ -n "$(dpkg-deb --field "$package" Version)" ] || fail "the package has no version"
depends=$(dpkg-deb --field "$package" Depends)
[[ "$depends" =~ (^|, )libucl1( \(>= [0-9.]+\))?(,|$) ]] || fail "Depends does not name libucl1: $depends"
[ "$(dpkg-deb --field "$package" Architecture)" = "$architecture" ] ||
    fail "the package's architecture is not $architecture"

contents=$(dpkg-deb --contents "$package")
for path in ./usr/bin/roundtrip ./usr/share/man/man1/roundtrip.1 ./usr/share/doc/roundtrip/copyright; do
    grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done

dpkg-deb --extract "$package" "$scratch/root"
expect_same_report "$scratch/root/usr/bin/roundtrip" "$built"
echo "package $(basename "$package") depends on: $depends"
