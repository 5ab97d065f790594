#!/usr/bin/env bash
# Readies this machine for the named CMake presets and nothing else, installing what is missing: each
# preset's compiler, its architecture's sysroot, qemu or Wine, and for Windows the library's DLL built from
# Debian's source package; after it, `cmake --preset NAME` configures, builds and tests by hand.
# Usage: prepare.sh PRESET...   for example: prepare.sh arm64 x86-32 windows-x64
# Exit status: 0 when every preset named is ready; 3 when one cannot be readied on this machine (a line
# says which and why) and the others are; 1 when a step failed; 2 when a name is no preset.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/cross.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

mapfile -t presets < <(cmake --list-presets=configure | sed -n 's/^  "\([^"]*\)".*/\1/p')
if [ $# -eq 0 ]; then
    echo "usage: $0 PRESET...   (the presets: ${presets[*]})" >&2
    exit 2
fi
for name in "$@"; do
    if [ "$name" = i386 ]; then
        echo "i386 is built by the preset x86-32: run $0 x86-32" >&2
        exit 2
    elif ! printf '%s\n' "${presets[@]}" | grep -qxF -- "$name"; then
        echo "$name is no preset of this project; the presets: ${presets[*]}" >&2
        exit 2
    fi
done

mapfile -t build_depends < <(build_dependencies)
# Installs the packages named, saying why when they cannot be.
packages_or_skip() {
    install_packages "$@" || { skip "$install_failure"; return 1; }
}
# What the builds with tests need on this machine: the test tools and what the package checks build with.
tests_packages() {
    packages_or_skip "${test_packages[@]}" "${build_depends[@]}"
}

# Readies one preset; returns 1, with the reason in skip_reason, when this machine cannot have it.
prepare_preset() {
    case $1 in
        release) ;;
        debug | ci | asan) tests_packages ;;
        bench) packages_or_skip libbenchmark-dev valgrind ;;
        coverage) packages_or_skip "${coverage_packages[@]}" ;;
        fuzz) packages_or_skip "${analysis_packages[@]}" ;;
        fuzz-x86-32) packages_or_skip "${analysis_packages[@]}" && prepare_x86_32 ;;
        x86-32) tests_packages && prepare_x86_32 ;;
        windows-x64 | windows-x86) tests_packages && prepare_windows "${1#windows-}" ;;
        windows-x64-coverage) packages_or_skip "${coverage_packages[@]}" && tests_packages && prepare_windows x64 ;;
        windows-x64-release | windows-x86-release)
            local target=${1#windows-}
            build_windows_library "${target%-release}"
            ;;
        *) tests_packages && prepare_architecture "$1" ;;
    esac
}

ready=()
not_here=()
for name in "$@"; do
    fit_tree_to_generator "$name"
    if prepare_preset "$name"; then
        ready+=("$name")
    else
        echo "$name cannot be readied here: $skip_reason"
        not_here+=("$name")
    fi
done
if [ "${#not_here[@]}" -eq 0 ]; then
    echo "Ready: ${ready[*]}"
    exit 0
fi
echo "Ready: ${ready[*]:-none}; cannot be readied here: ${not_here[*]}"
exit 3
