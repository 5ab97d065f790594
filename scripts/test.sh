#!/usr/bin/env bash
# Installs what it needs, then runs every check with warnings as errors: the whole CTest suite on the
# 64-bit build, on the 32-bit x86 build where the machine can run it, and under AddressSanitizer and
# UndefinedBehaviorSanitizer; both fuzz targets for a bounded time; and the static checks.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${test_packages[@]}"

# Builds one preset and runs its CTest suite; arguments after its name go to the configure step.
check_preset() {
    build_preset "$@"
    ctest --preset "$1" --parallel "$jobs"
}

check_preset ci
if prepare_x86_32; then
    # The 32-bit build's report must equal the 64-bit one's, which it runs as its reference.
    check_preset x86-32 -DROUNDTRIP_REFERENCE_PROGRAM="$PWD/build/ci/app/roundtrip"
fi
check_preset asan

./scripts/fuzz.sh
./scripts/lint.sh
