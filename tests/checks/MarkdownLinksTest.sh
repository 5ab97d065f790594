#!/usr/bin/env bash
# Checks that every relative link in the project's Markdown documents leads to a file or folder of the
# tree, and that a link's #anchor names a heading of the document it leads to, as GitHub forms anchors.
# Usage: MarkdownLinksTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
cd "$1"

# The anchors of a Markdown document's headings: lower case, punctuation dropped, spaces as hyphens.
anchors() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

broken=0
checked=0
while IFS= read -r -d '' document; do
    folder=$(dirname "$document")
    # Links outside code: inline code spans and indented or fenced blocks are skipped.
    while IFS= read -r target; do
        checked=$((checked + 1))
        path=${target%%#*} anchor=""
        [[ "$target" != *'#'* ]] || anchor=${target#*#}
        file=$document
        [ -z "$path" ] || file=$folder/$path
        if [ ! -e "$file" ]; then
            echo "$document: the link to $target leads nowhere" >&2
            broken=1
        elif [ -n "$anchor" ] && ! grep -qxF -- "$anchor" <<<"$(anchors "$file")"; then
            echo "$document: the link to $target names no heading of $file" >&2
            broken=1
        fi
    done < <(awk '/^```/ { fenced = !fenced; next } !fenced && !/^    / { gsub(/`[^`]*`/, ""); print }' "$document" |
        grep -o '\](\([^)]*\))' | sed 's/^](\(.*\))$/\1/' | grep -Ev '^(https?|mailto):' || true)
done < <(git ls-files -z --cached --others --exclude-standard -- '*.md' 2>/dev/null || find . -name '*.md' -not -path './build/*' -print0)
[ "$checked" -gt 0 ] || fail "no relative link found: the check itself is broken"
[ "$broken" -eq 0 ] || fail "some links are broken (above)"
echo "$checked relative links resolve"
