#!/usr/bin/env bash
# Builds the release program, installing what it needs first, and runs it here.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_preset release >/dev/null
exec ./build/release/app/roundtrip
