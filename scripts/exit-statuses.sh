#!/usr/bin/env bash
# Prints the statuses of README.md's "### Exit statuses" and doc/windows.md's "## Exit statuses on Windows"
# tables for the documents that cannot link to them: "man" as the manual page's EXIT STATUS entries in roff,
# "windows" as the zip README.txt's plain list with Windows' meanings and statuses, wrapped to 76 columns.
# Usage: exit-statuses.sh man|windows
# Exit status: 0 printed; 1 a table not found; 2 an unknown argument.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Prints FILE's table under HEADING as "status<TAB>meaning" lines, code marks and links reduced to their text.
rows() {
    awk -v heading="$2" '
        $0 == heading { on = 1; next }
        on && /^#/ { exit }
        on && /^\| / && !/^\| Status \|/ {
            line = $0; sub(/^\| /, "", line); sub(/ \|$/, "", line)
            split(line, cells, / \| /)
            meaning = cells[2]
            gsub(/`/, "", meaning)
            print cells[1] "\t" meaning
        }' "$1" | sed -E 's/\[([^]]*)\]\([^)]*\)/\1/g'
}
mapfile -t linux < <(rows README.md "### Exit statuses")
mapfile -t windows < <(rows doc/windows.md "## Exit statuses on Windows")
if [ "${#linux[@]}" -eq 0 ] || [ "${#windows[@]}" -eq 0 ]; then
    echo "no exit status table found" >&2
    exit 1
fi

# A meaning as a sentence: a capital first, a full stop last.
sentence() {
    local text=$1
    printf '%s.' "${text^}"
}
# Escapes text for roff, which would read a backslash, or a dot or apostrophe opening a line, as markup.
roff() {
    sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}
# The manual page's entries for the rows given: each status in bold ("other" in italics), its meaning.
man_entries() {
    local row
    for row in "$@"; do
        printf '.TP\n.%s %s\n' "$([ "${row%%$'\t'*}" = other ] && echo I || echo B)" "${row%%$'\t'*}"
        sentence "${row#*$'\t'}" | roff
        echo
    done
}

case ${1:-} in
    man)
        man_entries "${linux[@]}"
        echo '.PP'
        echo "The Windows program ends with the same statuses, but for these, where the error number is Windows' own"
        echo '.RB ( GetLastError ):'
        man_entries "${windows[@]}"
        ;;
    windows)
        for row in "${linux[@]}"; do
            status=${row%%$'\t'*} meaning=${row#*$'\t'}
            # The statuses a shell or the loader gives on Linux are none of the Windows program's.
            [[ "$meaning" != "from the system, not the program"* ]] || continue
            for difference in "${windows[@]}"; do
                [ "${difference%%$'\t'*}" != "$status" ] || meaning=${difference#*$'\t'}
            done
            sentence "$meaning" | fold -s -w 66 | sed 's/ *$//' |
                awk -v status="$status" '{ printf "    %-6s%s\n", NR == 1 ? status : "", $0 }'
        done
        # Windows' own statuses, which Linux does not have, follow on lines of their own.
        shared=" $(printf '%s\n' "${linux[@]}" | cut -f1 | tr '\n' ' ')"
        for difference in "${windows[@]}"; do
            status=${difference%%$'\t'*}
            [[ "$shared" != *" $status "* ]] || continue
            printf '    %s\n' "$status"
            { sentence "${difference#*$'\t'}"; echo; } | fold -s -w 66 | sed -e 's/ *$//' -e 's/^/          /'
        done
        ;;
    *)
        echo "usage: $0 man|windows" >&2
        exit 2
        ;;
esac
