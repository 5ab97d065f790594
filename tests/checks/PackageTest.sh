#!/usr/bin/env bash
# Checks the Debian packages that debhelper built: their control data and contents, the program the main
# one holds, and lintian on the source and both binary packages together, down to its informational tags.
# Usage: PackageTest.sh PACKAGES_DIR BUILT_PROGRAM ARCHITECTURE VERSION
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
folder=$1 built=$2 architecture=$3 version=$4

find_packages "$folder"
expect_package_fields "$architecture" "$version"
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

expect_no_lintian_tags
echo "package $(basename "$package") depends on: $(dpkg-deb --field "$package" Depends)"
