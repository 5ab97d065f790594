#!/usr/bin/env bash
# Builds the release program, installing what it needs first, and packs it as a Debian package in
# build/release; prints the package's path.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_preset release >/dev/null
(cd build/release && cpack -G DEB >/dev/null)
ls "$PWD"/build/release/roundtrip_*.deb
