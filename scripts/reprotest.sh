#!/usr/bin/env bash
# Checks with reprotest that two builds of the Debian packages give the same .deb files (without FUSE, add
# --variations=-fileordering); it varies this machine's settings, so the build dependencies are installed here.
# Usage: reprotest.sh [REPROTEST_OPTION...]
# Exit status: reprotest's own, 0 when the packages are reproducible; 1 when a step before it failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
install_packages "${program_packages[@]}"
prepare_package_tools || exit
install_packages dpkg-dev build-essential reprotest disorderfs faketime diffoscope-minimal
dpkg-checkbuilddeps 2>/dev/null || apt_get build-dep -y -q --no-install-recommends --no-remove ./

./scripts/debian-packages.sh build/packages
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-source --no-check -x build/packages/roundtrip_*.dsc "$scratch/roundtrip" >/dev/null
# reprotest's user_group variation needs a sudo that accepts "-h localhost", which Debian 12's refuses.
cd "$scratch/roundtrip" && reprotest --min-cpus=2 --variations=-user_group "$@" . -- null
