#!/usr/bin/env bash
# Installs what it needs, then runs every check with warnings as errors: the whole CTest suite on the
# 64-bit build, on the 32-bit x86 build where the machine can run it, and under AddressSanitizer and
# UndefinedBehaviorSanitizer; both fuzz targets for a bounded time; and the static checks.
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

cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

./scripts/fuzz.sh
./scripts/lint.sh
