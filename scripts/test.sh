#!/usr/bin/env bash
# Installs what it needs, then runs every suite with warnings as errors, in the order doc/testing.md lists
# them (the one place that does). A failing suite does not stop the others: a closing summary lists each
# with passed, failed or skipped, and the script fails if any failed. ROUNDTRIP_ARCHITECTURES narrows the
# other architectures (default: every one in cmake/toolchains/architectures.txt, each skipped with its
# reason where this Debian release lacks what it needs), for example ROUNDTRIP_ARCHITECTURES="arm64 s390x".
# No step removes an installed package.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/cross.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
mapfile -t build_depends < <(build_dependencies)
install_packages "${test_packages[@]}" "${build_depends[@]}" "${coverage_packages[@]}"

suites=()
declare -A results=()

# Records a suite's result under its name, in the order run.
record() {
    suites+=("$1")
    results[$1]=$2
    echo "== $1: $2"
}

# Readies a suite with the command given, recording the suite as skipped, or failed, with the reason
# when that cannot be done; returns 1 then.
ready_for() {
    local name=$1 status=0
    shift
    "$@" || status=$?
    case $status in
        0) return 0 ;;
        2) record "$name" "failed: $step_failure" ;;
        *) record "$name" "skipped: $skip_reason" ;;
    esac
    return 1
}

# Runs a command and records it under the given name as passed or failed.
run_suite() {
    local name=$1
    shift
    if "$@"; then record "$name" passed; else record "$name" failed; fi
}

# Builds one preset and runs its CTest suite; arguments after the preset go to the configure step.
build_and_test() {
    build_preset "$@" && ctest --preset "$1" --parallel "$jobs"
}

reference=-DROUNDTRIP_REFERENCE_PROGRAM="$PWD/build/ci/app/roundtrip"
run_suite "amd64 (ci)" build_and_test ci
if ready_for "i386 (x86-32)" prepare_x86_32; then
    # The 32-bit build's report must equal the 64-bit one's, which it runs as its reference.
    run_suite "i386 (x86-32)" build_and_test x86-32 "$reference"
fi
run_suite "amd64 (asan)" build_and_test asan

read -r -a architectures <<<"${ROUNDTRIP_ARCHITECTURES:-$(release_architectures)}"
for architecture in "${architectures[@]}"; do
    if [ "$architecture" = i386 ]; then
        record i386 "skipped: the 32-bit x86 suite above, i386 (x86-32), is its suite"
    elif ready_for "$architecture" prepare_architecture "$architecture"; then
        run_suite "$architecture" build_and_test "$architecture" "$reference"
    fi
done

# Windows, under Wine, against the same 64-bit x86 reference.
for target in x64 x86; do
    if ready_for "windows-$target" prepare_windows "$target"; then
        run_suite "windows-$target" build_and_test "windows-$target" "$reference"
    fi
done

run_suite coverage ./scripts/coverage.sh
run_suite fuzzing ./scripts/fuzz.sh
# blhc, autopkgtest and piuparts; its closing line says which ran and which could not here.
if ./scripts/debian-checks.sh | tee build/debian-checks.log; then
    record "Debian checks" "$(tail -n 1 build/debian-checks.log | sed 's/^Debian checks: //')"
else
    record "Debian checks" failed
fi
run_suite "static checks" ./scripts/lint.sh
# Last, on the machine the suites above have prepared: the documents' commands, as a reader types them.
run_suite "doc commands" tests/checks/DocCommandsTest.sh "$PWD"

echo
echo "Summary:"
status=0
for suite in "${suites[@]}"; do
    printf '  %-16s %s\n' "$suite" "${results[$suite]}"
    [[ "${results[$suite]}" != failed* ]] || status=1
done
exit "$status"
