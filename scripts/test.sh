#!/usr/bin/env bash
# Usage: test.sh [SUITE...]   or   test.sh --list
# Installs what the suites need, removing nothing, then has CTest run every suite or those named side by side
# with warnings as errors, a failing one not stopping the others and one that cannot run here skipped with the
# reason (JUnit file: build/test-logs/suites.xml); `ctest --preset suites` then reruns them, taking -R, -E and
# --rerun-failed. --list prints the suites, in the order of doc/testing.md.
# Exit status: 0 when no suite failed; 1 when one did; 2 when a name is not a suite.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project

# Every suite, in the order of doc/testing.md.
read -r -a architectures <<<"$(release_architectures)"
all_suites=(ci asan "${architectures[@]}" windows-x64 windows-x86 coverage fuzzing debian-checks lint readme contributing release)

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${all_suites[@]}"
    exit "$status_done"
fi
for name in "$@"; do
    if ! is_one_of "$name" "${all_suites[@]}"; then
        echo "usage: $0 [SUITE...] | --list; $name is not a suite (the suites: ${all_suites[*]})" >&2
        exit "$status_usage"
    fi
done
if [ $# -gt 0 ]; then suites=("$@"); else suites=("${all_suites[@]}"); fi
selected() { is_one_of "$1" "${suites[@]}"; }
minutes() { printf '%d min %02d s' "$(($1 / 60))" "$(($1 % 60))"; }

# The installs go one after another, as apt takes one installer at a time.
install_packages "${program_packages[@]}" "${test_packages[@]}" "${coverage_packages[@]}" "${analysis_packages[@]}" \
    blhc autopkgtest piuparts
mkdir -p build
# The package builds' tarballs are made meanwhile, as mmdebstrap takes no lock of the machine's apt.
base=""
if { selected ci || selected debian-checks || selected readme || selected contributing || selected release; } && prepare_package_tools; then
    build_tarball "$(dpkg --print-architecture)" >"$PWD/build/package-tarballs.log" 2>&1 &
    base=$!
fi
# The ci build, which every other build compares its report with, is made meanwhile too.
build_preset_quietly ci >"$PWD/build/ci-build.log" 2>&1 &
reference=$!
# The platforms' packages that the release has go in one install, so that dpkg runs its triggers once.
platform_packages=()
for name in "${suites[@]}"; do
    case $name in
        ci | asan | coverage | lint | debian-checks | readme | contributing | release | fuzzing) ;;
        windows-*) platform_packages+=("${windows_test_packages[@]}" "${windows_build_packages[@]}") ;;
        *) mapfile -t -O "${#platform_packages[@]}" platform_packages < <(architecture_packages "$name") ;;
    esac
done
mapfile -t platform_packages < <(missing_packages "${platform_packages[@]}")
if [ "${#platform_packages[@]}" -gt 0 ]; then
    mapfile -t platform_packages < <(LC_ALL=C apt-cache policy "${platform_packages[@]}" 2>/dev/null |
        awk '/^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) } /^  Candidate:/ && $2 != "(none)" { print name }')
    [ "${#platform_packages[@]}" -eq 0 ] || install_packages "${platform_packages[@]}" ||
        echo "The platforms' packages could not be installed together: each suite's set-up below tries its own"
fi
# The Windows libraries build while the sysroots download, one after the other as they share the source, and
# a Windows suite's set-up redoes a failed one to say why; 32-bit Windows is set up first, so that the 32-bit
# Wine it installs is there when the prefix is made.
set_up_order=()
windows_targets=()
for name in "${suites[@]}"; do
    case $name in
        windows-*) windows_targets=("${name#windows-}" "${windows_targets[@]}") ;;
        *) set_up_order+=("$name") ;;
    esac
done
libraries=""
if [ "${#windows_targets[@]}" -gt 0 ] && [ -z "$(missing_packages "${windows_build_packages[@]}")" ]; then
    (for target in "${windows_targets[@]}"; do build_windows_library "$target" || true; done) \
        >build/windows-libraries.log 2>&1 &
    libraries=$!
fi
declare -A result=()
for name in "${set_up_order[@]}" "${windows_targets[@]/#/windows-}"; do
    [[ "$name" != windows-* ]] || [ -z "$libraries" ] || { wait "$libraries" || true; libraries=""; }
    status=0
    case $name in
        ci | asan | coverage | lint | debian-checks) ;;
        # The documents' systems need root; without it the suites are skipped here, with the reason.
        readme | contributing | release) can_make_chroots || status=$? ;;
        fuzzing) prepare_architecture i386 || [ $? -eq "$status_not_here" ] || status=$status_failed ;;
        windows-*) prepare_windows "${name#windows-}" || status=$? ;;
        *) prepare_architecture "$name" || status=$? ;;
    esac
    [ "$status" -eq "$status_done" ] || result[$name]=$(outcome_of "$status")
done
# Made before the suites start, as none may make them while another reads them: the ci build (every build's
# reference) and the tarballs; the set-up above made the Wine prefix once all of Wine was in.
if ! wait "$reference"; then
    cat build/ci-build.log
    echo "The ci build failed (above); its suite shows it again"
fi
if [ -n "$base" ] && ! wait "$base"; then
    cat build/package-tarballs.log
    echo "The package builds' tarballs could not be made (above); the suites that need them show it again"
fi

# CTest gets twice the processors, as some suites (fuzzing, the Debian checks) mostly wait.
processors=$(nproc 2>/dev/null || echo 2)
slots=$(((processors + 2) / 3))
[ "$slots" -ge 2 ] || slots=2
jobs_each=$(((2 * processors + slots - 1) / slots))

# CTest reports the suites that set-up could not make ready as skipped or failed, with the reason.
mkdir -p build/suites build/test-logs
not_run=$PWD/build/suites/not-run.txt
outcomes=()
for name in "${suites[@]}"; do
    [ -z "${result[$name]:-}" ] || { printf '%s\t%s\n' "$name" "${result[$name]//;/,}"; outcomes+=("$name|${result[$name]}"); }
done >"$not_run"
cmake --preset suites -DROUNDTRIP_SUITE_LIST="$(IFS=';' && echo "${suites[*]}")" -DROUNDTRIP_SUITE_JOBS="$jobs_each" \
    -DROUNDTRIP_NOT_RUN="$not_run" -DROUNDTRIP_TARBALLS="$([ -n "$base" ] && echo ON || echo OFF)" >/dev/null
echo "Set up in $(minutes "$SECONDS"); running ${#suites[@]} suites, $slots at once, $jobs_each jobs each"
status=0
ctest --preset suites --parallel "$((slots * jobs_each))" --output-junit "$PWD/build/test-logs/suites.xml" </dev/null ||
    status=$status_failed
[ "${#outcomes[@]}" -eq 0 ] || summarize "Not run" "${outcomes[@]}"
echo "All in $(minutes "$SECONDS"), the set-up included"
exit "$status"
