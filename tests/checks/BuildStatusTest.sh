#!/usr/bin/env bash
# Checks that the scripts that build and then measure exit with 1, the status they document, when a build
# or a test fails, whatever status the failing tool gives: through a table of cases, in a clone of the
# tree, with stand-ins for cmake and ctest first on PATH that fail as the case says. A case whose script
# lacks a package here is skipped with its reason, as this check must not install one; when every case
# is, the whole check is skipped (77).
# Usage: BuildStatusTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
# shellcheck source=../../scripts/lib/setup.sh
source "$source_dir/scripts/lib/setup.sh" >/dev/null
git clone -q "$source_dir" "$scratch/tree"
# The trees the scripts clear of old counts or fill with findings once built.
mkdir -p "$scratch/tree/build/coverage" "$scratch/tree/build/fuzz"
mkdir -p "$scratch/bin"
# Each stand-in does nothing and succeeds, but fails with the status in ROUNDTRIP_FAILS_<TOOL> when set:
# CMake's own status for a failed build is 1, CTest's for a failed test 8. Its message goes to standard
# output, where Ninja writes the compiler's errors.
for tool in cmake ctest; do
    # The stand-in's own text, expanded when it runs.
    # shellcheck disable=SC2016
    printf '#!/usr/bin/env bash\nstatus=${ROUNDTRIP_FAILS_%s:-0}\n[ "$status" -eq 0 ] || echo "a planted %s failure"\nexit "$status"\n' \
        "${tool^^}" "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

# Each case: the script, the packages it installs first, the tool that fails with its status, and the
# script's last line; the failing tool's message must be shown too.
cases=(
    "run.sh|program|cmake=1|The build failed (above)"
    "coverage.sh|coverage|cmake=2|Coverage failed: a build or a test stopped (above)"
    "coverage.sh|coverage|ctest=8|Coverage failed: a build or a test stopped (above)"
    "fuzz.sh|analysis|cmake=2|Fuzzing failed: a build stopped (above)"
    "bench.sh|bench|cmake=2|Benchmark failed: a build or a measurement stopped (above)"
)
declare -A packages=([program]="${program_packages[*]}" [coverage]="${coverage_packages[*]}" [analysis]="${analysis_packages[*]}"
    [bench]="libbenchmark-dev valgrind")
ran=0
for case in "${cases[@]}"; do
    IFS='|' read -r script needs failure line <<<"$case"
    tool=${failure%=*} failing_status=${failure#*=}
    read -r -a needed <<<"${packages[$needs]}"
    absent=$(missing_packages "${needed[@]}" | tr '\n' ' ')
    if [ -n "$absent" ]; then
        echo "skipped: $script with a failing $tool, as it would install ${absent% }"
        continue
    fi
    status=0
    said=$(cd "$scratch/tree" && env PATH="$scratch/bin:$PATH" "ROUNDTRIP_FAILS_${tool^^}=$failing_status" \
        "./scripts/$script" </dev/null 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "$script with $tool failing ($failing_status): exit $status, not 1; it said: $(tail -n 5 <<<"$said")"
    [ "$(tail -n 1 <<<"$said")" = "$line" ] || fail "$script with $tool failing: its last line is not \"$line\": $(tail -n 5 <<<"$said")"
    grep -qx "a planted $tool failure" <<<"$said" || fail "$script with $tool failing hides its message: $(tail -n 5 <<<"$said")"
    echo "$script with $tool failing ($failing_status): exit 1, \"$line\""
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || exit 77
