#!/usr/bin/env bash
# Checks that lint.sh exits with the statuses it documents, 0 clean and 1 for a finding of any of its
# four tools, through a table of cases: in a clone of the tree, with stand-ins for clang-format,
# clang-tidy, cppcheck and shellcheck first on PATH, each of which finds something when the case says so.
# Skipped (77) on a machine that lacks what lint.sh installs, which this check must not install.
# Usage: LintStatusTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
# shellcheck source=../../scripts/setup.sh
source "$source_dir/scripts/setup.sh" >/dev/null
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
mkdir -p "$scratch/bin"
for tool in clang-format clang-tidy cppcheck shellcheck; do
    # Each stand-in finds something when ROUNDTRIP_LINT_FINDS names it, and passes otherwise; its own
    # text expands when it runs.
    # shellcheck disable=SC2016
    printf '#!/usr/bin/env bash\n[ "${ROUNDTRIP_LINT_FINDS:-}" != %s ] || { echo "a planted %s finding" >&2; exit 1; }\n' \
        "$tool" "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

# Runs lint.sh in the clone with the finding named; sets status and said.
lint() {
    status=0
    said=$(cd "$scratch/tree" && PATH="$scratch/bin:$PATH" ROUNDTRIP_LINT_FINDS=$1 ./scripts/lint.sh 2>&1) || status=$?
}

# Each case: the tool that finds something (none: a clean tree) and the status wanted.
cases=("none|0" "clang-format|1" "clang-tidy|1" "cppcheck|1" "shellcheck|1")
for case in "${cases[@]}"; do
    IFS='|' read -r finder wanted <<<"$case"
    lint "$finder"
    [ "$status" -eq "$wanted" ] || fail "lint.sh with a $finder finding: exit $status, not $wanted; it said: $(tail -n 5 <<<"$said")"
    echo "lint.sh with a $finder finding: exit $status"
done

