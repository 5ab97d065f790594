#!/usr/bin/env bash
# Checks the packages of one architecture that a cross build made, as PackageTest.sh checks the machine's
# own: their control data, lintian on their .changes, the program's ELF header, and its report, run by
# qemu-user on that architecture's run-time libraries in RUNTIME_ROOT, against the machine's own program's
# report.
# Usage: CrossPackageTest.sh PACKAGES_DIR ARCHITECTURE VERSION QEMU RUNTIME_ROOT REFERENCE_REPORT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
folder=$1 architecture=$2 version=$3 qemu=$4 runtime=$5 reference=$6

find_packages "$folder"
expect_package_fields "$architecture" "$version"
expect_no_lintian_tags

dpkg-deb --extract "$package" "$scratch/root"
"$(dirname "$0")/ElfHeaderTest.sh" "$scratch/root/usr/bin/roundtrip" "$architecture" readelf
launcher=("$qemu" -L "$runtime")
report=$(masked_report "$scratch/root/usr/bin/roundtrip") || fail "the $architecture program did not end with status 0"
[ "$report" = "$(cat "$reference")" ] || fail "the $architecture program's report differs from the reference"
echo "package $(basename "$package") depends on: $(dpkg-deb --field "$package" Depends); its report is the reference's"
