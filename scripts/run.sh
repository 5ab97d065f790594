#!/usr/bin/env bash
# Builds the release program, installing what it needs first, and runs it here.
# Usage: run.sh
# Exit status: the program's own; 1 when the build failed, whose messages, the compiler's included, are shown.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
install_packages "${program_packages[@]}"

build_preset_quietly release || { echo "The build failed (above)" >&2; exit 1; }
exec ./build/release/app/roundtrip
