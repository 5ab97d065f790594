#!/usr/bin/env bash
# Sets up what the named CMake presets need and nothing else (compilers, sysroots, qemu or Wine, the Windows
# DLL), so that `cmake --preset NAME` then configures, builds and tests by hand.
# Usage: prepare.sh PRESET...   for example: prepare.sh arm64 i386 windows-x64
# Exit status: 0 when every preset named is set up; 3 when one cannot be set up on this machine (with a
# message saying which and why) and the others are; 1 when a step that should have worked failed (a
# download, an install; with a message saying which), or this user cannot install packages; 2 when a
# name is not a preset.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project

# CMake, which lists the presets, comes with the program's packages that every preset needs.
install_packages "${program_packages[@]}"
mapfile -t presets < <(cmake -DKINDS=configure -P cmake/ListPresets.cmake)
if [ $# -eq 0 ]; then
    echo "usage: $0 PRESET...   (the presets: ${presets[*]})" >&2
    exit "$status_usage"
fi
for name in "$@"; do
    if ! is_one_of "$name" "${presets[@]}"; then
        echo "$name is not a preset of this project; the presets: ${presets[*]}" >&2
        exit "$status_usage"
    fi
done

# Prepares one preset; returns status_not_here, with the reason in skip_reason, when this machine cannot
# have it, and status_failed, with the reason in step_failure, when a step that should have worked failed.
prepare_preset() {
    case $1 in
        release | suites) ;;
        debug | asan) install_packages "${test_packages[@]}" ;;
        # The ci build's tests build the Debian packages with sbuild.
        ci) install_packages "${test_packages[@]}" && prepare_package_tools ;;
        bench) install_packages libbenchmark-dev valgrind ;;
        coverage) install_packages "${coverage_packages[@]}" ;;
        fuzz) install_packages "${analysis_packages[@]}" ;;
        fuzz-i386) install_packages "${analysis_packages[@]}" && prepare_architecture i386 ;;
        windows-x64 | windows-x86) install_packages "${test_packages[@]}" && prepare_windows "${1#windows-}" ;;
        windows-x64-coverage) install_packages "${coverage_packages[@]}" "${test_packages[@]}" && prepare_windows x64 ;;
        windows-x64-release | windows-x86-release)
            local target=${1#windows-}
            build_windows_library "${target%-release}"
            ;;
        *) install_packages "${test_packages[@]}" && prepare_architecture "$1" ;;
    esac
}

# Each preset's outcome, with its reason: those that passed first, then those skipped, then those failed.
passed=() skipped=() failed=()
for name in "$@"; do
    fit_tree_to_generator "$name"
    status=0
    prepare_preset "$name" || status=$?
    case $status in
        "$status_done") passed+=("$name|$(outcome_of "$status")") ;;
        "$status_not_here") skipped+=("$name|$(outcome_of "$status")") ;;
        *) failed+=("$name|$(outcome_of "$status")") ;;
    esac
done
summarize "Presets" "${passed[@]}" "${skipped[@]}" "${failed[@]}"
[ "${#failed[@]}" -eq 0 ] || exit "$status_failed"
[ "${#skipped[@]}" -eq 0 ] || exit "$status_not_here"
