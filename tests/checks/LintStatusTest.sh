#!/usr/bin/env bash
# Checks that lint.sh exits with the statuses it documents, 0 clean and 1 for a finding of any of its
# four tools, a finding in a file that one build alone compiles among them, through a table of cases: in
# a clone of the tree, with stand-ins for clang-format, clang-tidy (which run-clang-tidy runs), cppcheck
# and shellcheck first on PATH, each of which finds something in a file when the case says so. The clone
# shares the tree's sysroots, so that lint.sh reads the builds prepared here, the Windows ones among them.
# Skipped (77) on a machine that lacks what lint.sh installs, which this check must not install.
# Usage: LintStatusTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
# shellcheck source=../../scripts/lib/setup.sh
source "$source_dir/scripts/lib/setup.sh" >/dev/null
absent=$(missing_packages "${test_packages[@]}" "${analysis_packages[@]}" | tr '\n' ' ')
if [ -n "$absent" ]; then
    echo "skipped: lint.sh's packages are not all installed here (missing: $absent)"
    exit 77
fi
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "skipped: lint.sh lints the files git tracks, and $source_dir is no git work tree"
    exit 77
fi
git clone -q "$source_dir" "$scratch/tree"
mkdir -p "$scratch/tree/build/sysroots" "$scratch/bin"
for sysroot in "$source_dir"/build/sysroots/*/; do
    [ ! -d "$sysroot" ] || ln -s "$sysroot" "$scratch/tree/build/sysroots/$(basename "$sysroot")"
done
for tool in clang-format clang-tidy cppcheck shellcheck; do
    # Each stand-in finds something when ROUNDTRIP_LINT_FINDS names it and an argument ends with
    # ROUNDTRIP_LINT_IN (a file, or a part of its name), and passes otherwise; its own text expands when
    # it runs.
    # shellcheck disable=SC2016
    printf '#!/usr/bin/env bash\n[ "${ROUNDTRIP_LINT_FINDS:-}" = %s ] || exit 0\nfor arg; do\n    case $arg in *"$ROUNDTRIP_LINT_IN") echo "a planted %s finding in $arg" >&2; exit 1 ;; esac\ndone\n' \
        "$tool" "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

# Runs lint.sh in the clone with the finding named, in the files named; sets status and said.
lint() {
    status=0
    said=$(cd "$scratch/tree" && PATH="$scratch/bin:$PATH" ROUNDTRIP_LINT_FINDS=$1 ROUNDTRIP_LINT_IN=$2 ./scripts/lint.sh 2>&1) ||
        status=$?
}

# Each case: the tool that finds something (none: a clean tree), where, the status wanted, and the
# build that compiles that file alone, where one does: the coverage build, the benchmark's, the Windows
# builds for the Win32 side and the 32-bit x86 ones for the decoder forms target, whose cases run where
# they are prepared.
cases=("none||0" "clang-format|.h|1" "clang-tidy|.cpp|1" "cppcheck|.cpp|1" "shellcheck|.sh|1"
    "clang-tidy|tests/coverage/FlushCountsBeforeExit.cpp|1|coverage" "cppcheck|tests/coverage/FlushCountsBeforeExit.cpp|1|coverage"
    "clang-tidy|bench/RoundTripBench.cpp|1|bench" "cppcheck|bench/RoundTripBench.cpp|1|bench"
    "clang-tidy|console/PlatformWin32.cpp|1|windows-x64" "cppcheck|tests/standin/UclStandIn.cpp|1|windows-x64"
    "clang-tidy|fuzz/DecoderFormsFuzz.cpp|1|fuzz-i386")
clean=""
for case in "${cases[@]}"; do
    IFS='|' read -r finder file wanted build <<<"$case"
    if [ -n "$build" ] && [[ $clean == *"skipped the $build build"* ]]; then
        echo "lint.sh with a $finder finding in $file: not run, as the $build build is not prepared here"
        continue
    fi
    lint "$finder" "$file"
    [ "$finder" != none ] || clean=$said
    [ "$status" -eq "$wanted" ] ||
        fail "lint.sh with a $finder finding in ${file:-no file}: exit $status, not $wanted; it said: $(tail -n 5 <<<"$said")"
    echo "lint.sh with a $finder finding in ${file:-no file}: exit $status"
done

# A C++ file that no build compiles is one that neither clang-tidy nor cppcheck checks: lint.sh fails on
# it where every build is prepared, and names it where some are not.
printf 'int Unbuilt();\n' >"$scratch/tree/app/Unbuilt.cpp"
lint none ""
# Where builds are not prepared, one line names each file that no prepared build compiles, in any order.
unbuilt_named() {
    local line
    line=$(grep ' skipped .*: no build prepared here compiles it$' <<<"$said") || return 1
    line=${line#* skipped } line=${line%: no build prepared here compiles it}
    [[ " $line " == *" app/Unbuilt.cpp "* ]]
}
if [[ $clean == *"skipped the "*" build"* ]]; then
    wanted=0
    named() { unbuilt_named; }
else
    wanted=1
    named() { [[ $said == *"no build compiles app/Unbuilt.cpp"* ]]; }
fi
if [ "$status" -ne "$wanted" ] || ! named; then
    fail "lint.sh with a file no build compiles: exit $status, not $wanted naming app/Unbuilt.cpp; it said: $(tail -n 5 <<<"$said")"
fi
echo "lint.sh with a file no build compiles: exit $status"
