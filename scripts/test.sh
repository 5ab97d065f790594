#!/usr/bin/env bash
# Builds the program and its tests with warnings as errors, installing what it needs first, and runs the
# whole CTest suite; then does the same for the 32-bit x86 build where the machine can run it.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
ctest --preset ci --parallel "$jobs"

if prepare_x86_32; then
    # The 32-bit build's report must equal the 64-bit one's, which it runs as its reference.
    cmake --preset x86-32 -DROUNDTRIP_REFERENCE_PROGRAM="$PWD/build/ci/app/roundtrip"
    cmake --build --preset x86-32 --parallel "$jobs"
    ctest --preset x86-32 --parallel "$jobs"
fi
