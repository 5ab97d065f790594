#!/usr/bin/env bash
# Builds the coverage preset (GCC's --coverage, unoptimised), runs its tests, the unit and program tests,
# and reports with gcovr which lines and branches of app/, testtext/ and console/ they ran: a table of
# lines and one of branches, file by file, and an HTML report in build/coverage/report/index.html. A line
# or branch that no test can reach carries gcovr's exclusion marker, with the reason in a comment beside it.
# Exit status: 0 when the tests passed and ran every line not so marked; 1 when not, or a build failed.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${coverage_packages[@]}"

build_preset coverage
# Counts from an earlier run, or from the build's own listing of the test cases, are not this run's.
find build/coverage -name '*.gcda' -delete
ctest --preset coverage --parallel "$jobs"

report=build/coverage/report
rm -rf "$report"
mkdir -p "$report"
gcovr_options=(--root . --object-directory build/coverage --filter 'app/' --filter 'testtext/' --filter 'console/'
    --exclude-unreachable-branches --exclude-throw-branches)
gcovr "${gcovr_options[@]}" --txt - --html-details "$report/index.html"
gcovr "${gcovr_options[@]}" --branches --txt -
if ! gcovr "${gcovr_options[@]}" --fail-under-line 100 --txt /dev/null; then
    echo "Coverage: some lines ran in no test (the table above names them); report in $report/index.html" >&2
    exit 1
fi
echo "Coverage: every line ran, but for those marked unreachable; report in $report/index.html"
