#!/usr/bin/env bash
# Builds the release program, installing what it needs first, and packs it as Debian packages in
# build/release, the program's and its debug symbols'; prints their paths.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${package_packages[@]}"

build_preset release >/dev/null
(cd build/release && cpack -G DEB >/dev/null)
ls "$PWD"/build/release/roundtrip_*.deb "$PWD"/build/release/roundtrip-dbgsym_*.ddeb
