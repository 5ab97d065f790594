#!/usr/bin/env bash
# Builds the coverage preset (GCC's --coverage, unoptimised), runs its tests, the unit and program tests,
# and reports with gcovr which lines and branches of app/, testtext/ and console/ they ran: a table of
# lines and one of branches, file by file, and an HTML report in build/coverage/report/index.html. A line
# or branch that no test can reach carries gcovr's exclusion marker, with the reason in a comment beside it.
# Then the same for the 64-bit Windows build under Wine (windows-x64-coverage), where this machine can
# have Wine; its figures are shown, not held to a bound, since Wine cannot give some answers that Windows
# does (doc/testing.md).
# Usage: coverage.sh
# Exit status: 0 when the tests passed and the Linux side ran every line not so marked; 1 when not, or a
# build or a test failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
# shellcheck source=lib/cross.sh
source "$project_root/scripts/lib/cross.sh"
# shellcheck source=lib/windows.sh
source "$project_root/scripts/lib/windows.sh"
fail_with_one "Coverage failed: a build or a test stopped (above)"
install_packages "${program_packages[@]}" "${coverage_packages[@]}"

# Builds a coverage preset afresh, runs its tests, and prints its tables; its report goes under its tree.
# Extra arguments go to gcovr. Sets short_of_bound to 1 when the lines that ran fall short of line_bound
# percent. gcovr's report goes to files of the tree or to standard output only: given a device as its
# output, such as /dev/null, gcovr 5.2 removes it and writes a file in its place.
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

# The option that makes gcovr's text table one of branches: --branches up to gcovr 7, where --txt-metric
# came in; gcovr 8 takes only the latter. Its own help tells which it has.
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
