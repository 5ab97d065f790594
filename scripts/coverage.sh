#!/usr/bin/env bash
# Reports with gcovr which lines and branches of app/, testtext/ and console/ the coverage preset's tests ran
# (HTML in build/coverage/report/index.html), lines no test can reach bearing gcovr's exclusion marker; then
# the same for windows-x64-coverage where Wine can be had, shown but unbounded, as Wine cannot answer all that
# Windows does (doc/testing.md).
# Usage: coverage.sh
# Exit status: 0 when the tests passed and the Linux side ran every line not so marked; 1 when not, or a
# build or a test failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
fail_with_one "Coverage failed: a build or a test stopped (above)"
install_packages "${program_packages[@]}" "${coverage_packages[@]}"

# Builds and tests PRESET afresh, prints its tables (further arguments go to gcovr) and sets short_of_bound
# to 1 when under line_bound percent of lines ran. Its report goes to files or standard output only, as gcovr
# 5.2 replaces an output device such as /dev/null with a file.
measure() {
    local preset=$1 tree=build/$1
    shift
    build_preset "$preset"
    # Counts from an earlier run, or from the build's own listing of the test cases, are not this run's.
    find "$tree" -name '*.gcda' -delete
    ctest --preset "$preset" --parallel "$jobs"
    rm -rf "$tree/report"
    mkdir -p "$tree/report"
    gcovr_options=(--root . --object-directory "$tree" --filter 'app/' --filter 'testtext/' --filter 'console/'
        --exclude-unreachable-branches --exclude-throw-branches "$@" "$tree")
    echo "== $preset: lines"
    short_of_bound=0
    gcovr "${gcovr_options[@]}" --txt - --html-details "$tree/report/index.html" --fail-under-line "$line_bound" ||
        short_of_bound=1
    echo "== $preset: branches"
    gcovr "${gcovr_options[@]}" "${branch_table[@]}" --txt -
}

# gcovr's text table of branches: --txt-metric from gcovr 7 on, the only one gcovr 8 takes; --branches before.
if gcovr --help | grep -- '--txt-metric' >/dev/null; then
    branch_table=(--txt-metric branch)
else
    branch_table=(--branches)
fi

line_bound=100
measure coverage
linux_short=$short_of_bound

windows_ready=0
prepare_windows x64 || windows_ready=$?
case $windows_ready in
    "$status_done")
        line_bound=0
        measure windows-x64-coverage --gcov-executable x86_64-w64-mingw32-gcov
        windows="the Windows side's figures above, report in build/windows-x64-coverage/report/index.html"
        ;;
    "$status_not_here") windows="the Windows side not measured: $skip_reason" ;;
    *)
        echo "Coverage: the Windows side could not be set up: $step_failure" >&2
        exit 1
        ;;
esac
if [ "$linux_short" -eq 1 ]; then
    echo "Coverage: on Linux some lines ran in no test (the coverage table names them); $windows" >&2
    exit 1
fi
echo "Coverage: on Linux every line ran, but for those marked unreachable (report in build/coverage/report/index.html); $windows"
