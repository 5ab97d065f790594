#!/usr/bin/env bash
# Builds the Debian source package and the program's binary and debug-symbols packages with
# dpkg-buildpackage, unsigned, installing debhelper and the build dependencies that debian/control names
# first, and puts every artefact under build/packages; prints their paths.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
mapfile -t build_depends < <(build_dependencies)
install_packages "${package_packages[@]}" "${build_depends[@]}"

./scripts/debian-packages.sh build/packages
ls "$PWD"/build/packages/roundtrip*
