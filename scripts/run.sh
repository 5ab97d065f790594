#!/usr/bin/env bash
# Builds the release program, installing what it needs first, and runs it here.
# Exit status: the program's own; 1 when the build failed, whose messages, the compiler's included, are shown.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The build's progress is no part of the program's output; only a failed build's messages are shown.
if ! build_log=$(build_preset release 2>&1); then
    printf '%s\n' "$build_log" >&2
    echo "The build failed (above)" >&2
    exit 1
fi
exec ./build/release/app/roundtrip
