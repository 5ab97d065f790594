#!/usr/bin/env bash
# Usage: test.sh [SUITE...]   or   test.sh --list
# Installs what the suites need, then runs them with warnings as errors: every suite, or those named
# (--list prints their names, one per line, in the order doc/testing.md gives them). Once the machine is
# set up, CTest runs the suites side by side (ctest --preset suites, which takes -R, -E and
# --rerun-failed afterwards), as many at once as its processors allow; a failing suite does not stop the
# others, and its output shows at its end. CTest's summary gives each suite's result and time, a suite
# that cannot run here skipped with the reason (a release without Wine, say), and its JUnit file is
# build/test-logs/suites.xml. No step removes a package.
# Exit status: 0 when no suite failed; 1 when one did; 2 when a name is not a suite.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
# shellcheck source=lib/cross.sh
source "$project_root/scripts/lib/cross.sh"
# shellcheck source=lib/windows.sh
source "$project_root/scripts/lib/windows.sh"
# shellcheck source=lib/debian-tools.sh
source "$project_root/scripts/lib/debian-tools.sh"

# Every suite, in the order of doc/testing.md: the ci build's, the sanitizers', each other architecture's,
# both Windows builds', then the scripts' suites.
read -r -a architectures <<<"$(release_architectures)"
all_suites=(ci asan "${architectures[@]}" windows-x64 windows-x86 coverage fuzzing debian-checks lint readme contributing)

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

# Set-up, one step at a time, as apt takes one installer at a time: every package the suites share, then
# each suite's own platform. A suite that cannot run here is skipped with the reason.
install_packages "${program_packages[@]}" "${test_packages[@]}" "${coverage_packages[@]}" "${analysis_packages[@]}" \
    blhc autopkgtest piuparts
mkdir -p build
# The tarballs of the package builds and Debian's checks, the base one and this machine's build one, are
# made meanwhile: mmdebstrap takes no lock of the machine's apt.
base=""
if { selected ci || selected debian-checks || selected readme || selected contributing; } && prepare_package_tools; then
    build_tarball "$(dpkg --print-architecture)" >"$PWD/build/package-tarballs.log" 2>&1 &
    base=$!
fi
# The ci build, which every other build compares its report with, is made meanwhile too.
build_preset_quietly ci >"$PWD/build/ci-build.log" 2>&1 &
reference=$!
# The platforms' own packages that the release has, in one install, as dpkg then runs its triggers once;
# each suite's set-up below installs what else it needs, or says why it cannot.
platform_packages=()
for name in "${suites[@]}"; do
    case $name in
        ci | asan | coverage | lint | debian-checks | readme | contributing | fuzzing) ;;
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
# The Windows libraries, whose builds keep the processors busy, are built while the sysroots download,
# one after the other as they share the library's source; each Windows suite's set-up then finds its own,
# or builds it again and says why it cannot. The 32-bit Windows suite is set up first, so that the
# 32-bit Wine it installs is there when the 64-bit prefix is made.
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
        ci | asan | coverage | lint | debian-checks | readme | contributing) ;;
        fuzzing) prepare_architecture i386 || [ $? -eq "$status_not_here" ] || status=$status_failed ;;
        windows-*) prepare_windows "${name#windows-}" || status=$? ;;
        *) prepare_architecture "$name" || status=$? ;;
    esac
    [ "$status" -eq "$status_done" ] || result[$name]=$(outcome_of "$status")
done
# What the suites read but none of them may make while another runs: the ci build, every other build's
# reference, and the package builds' tarballs.
# Both Windows suites and the coverage report run programs in the 64-bit Wine prefix, and the prefix that
# a suite's tests find unfit they make again: made to fit the Wine now installed, it is one that none of
# them remakes while another uses it.
for target in x64 x86; do
    if selected "windows-$target" && [ -z "${result[windows-$target]:-}" ] &&
        ! ./scripts/wine-prefix.sh "$PWD/build/sysroots/windows-$target/wine"; then
        result[windows-$target]="failed: Wine could not make its prefix again (above)"
    fi
done
if ! wait "$reference"; then
    cat build/ci-build.log
    echo "The ci build failed (above); its suite shows it again"
fi
if [ -n "$base" ] && ! wait "$base"; then
    cat build/package-tarballs.log
    echo "The package builds' tarballs could not be made (above); the suites that need them show it again"
fi

# How many suites run at once, and how many jobs each gives its builds and tests: most suites are builds
# and test runs that keep a few processors busy, some (fuzzing, the Debian checks) mostly wait, so CTest
# is given twice the processors, each suite taking its jobs of them.
processors=$(nproc 2>/dev/null || echo 2)
slots=$(((processors + 2) / 3))
[ "$slots" -ge 2 ] || slots=2
jobs_each=$(((2 * processors + slots - 1) / slots))

# CTest runs the suites: those whose set-up could not make them ready end skipped or failed with the
# reason, and the rest run side by side, a failing one not stopping the others.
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
