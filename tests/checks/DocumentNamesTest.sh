#!/usr/bin/env bash
# Checks the project's Markdown documents outside their code blocks: every row of a table has its header's
# number of cells; every script named as ./scripts/NAME exists; every preset named after --preset is one
# of CMakePresets.json; and every path of the tree named in backticks (app/..., doc/..., scripts/... and
# the like) exists. A name in capitals stands for one the reader chooses and is not looked up.
# Usage: DocumentNamesTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
cd "$1"

mapfile -t presets < <(cmake -P cmake/ListPresets.cmake | LC_ALL=C sort -u)
[ "${#presets[@]}" -gt 0 ] || fail "cmake/ListPresets.cmake gave no preset: the check itself is broken"

faults=0
fault() {
    echo "$1" >&2
    faults=1
}

names=0
while IFS= read -r -d '' document; do
    # The prose of the document: fenced and indented blocks left out, inline code kept.
    prose=$(awk '/^```/ { fenced = !fenced; next } !fenced && !/^    / { print NR ": " $0 }' "$document")

    # Tables: a header row, then every row with as many cells; inline code and \| hold no cell border.
    while IFS= read -r line; do
        fault "$document: $line"
    done < <(awk -F'\t' '
        {
            number = $0; sub(/:.*/, "", number); text = $0; sub(/^[0-9]+: /, "", text)
            if (text !~ /^\|/) { header = 0; next }
            gsub(/`[^`]*`/, "", text); gsub(/\\\|/, "", text)
            cells = gsub(/\|/, "|", text) - 1
            if (!header) { header = cells; next }
            if (cells != header) print "line " number ": " cells " cells where the header has " header
        }' <<<"$prose")

    # Scripts, presets and paths named in the prose.
    while IFS= read -r script; do
        names=$((names + 1))
        [ -f "$script" ] || fault "$document names $script, which does not exist"
    done < <(grep -o '\./scripts/[A-Za-z0-9_.-]*' <<<"$prose" | sort -u)
    while IFS= read -r preset; do
        names=$((names + 1))
        printf '%s\n' "${presets[@]}" | grep -xF -- "$preset" >/dev/null || fault "$document names the preset $preset, which does not exist"
    # A name in capitals, such as NAME, stands for any preset.
    done < <(grep -o -- '--preset[ =][A-Za-z0-9_-]*' <<<"$prose" | sed 's/^--preset[ =]//' | grep -vx '[A-Z]*' | sort -u)
    # The paths in backquotes, which are Markdown's, not the shell's.
    # shellcheck disable=SC2016
    while IFS= read -r path; do
        names=$((names + 1))
        [ -e "$path" ] || fault "$document names $path, which does not exist"
    done < <(grep -o '`\(app\|testtext\|console\|tests\|cmake\|scripts\|debian\|doc\|fuzz\|bench\)/[A-Za-z0-9_./-]*`' <<<"$prose" |
        tr -d '`' | sort -u)
done < <(git ls-files -z --cached --others --exclude-standard -- '*.md' 2>/dev/null)
[ "$names" -gt 0 ] || fail "no script, preset or path named: the check itself is broken"
[ "$faults" -eq 0 ] || fail "the documents name what is not there, or have tables out of shape (above)"
echo "$names names hold; every table row has its header's cells"
