#!/usr/bin/env bash
# Checks that each document's sample report is the report this build's program writes, apart from the
# timing line, so that a sample cannot go stale. A sample is the block indented by four spaces from its
# "UCL-Version:" line to its "Press Enter to exit" line.
# Usage: DocSampleTest.sh PROGRAM DOCUMENT...
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1
shift

written=$(masked_report "$program" | tr -d '\r') || fail "$program did not end with status 0"
for document in "$@"; do
    # awk reads to the end, so that no writer before it in the pipeline meets a closed pipe.
    sample=$(tr -d '\r' <"$document" |
        awk '!done && /^    UCL-Version:/ { on = 1 } on { print substr($0, 5) }
             on && /^    Press Enter to exit$/ { on = 0; done = 1 }' |
        sed '5s/^[0-9]*$/#/')
    [ -n "$sample" ] || fail "$document holds no sample report"
    if [ "$sample" != "$written" ]; then
        diff <(printf '%s\n' "$sample") <(printf '%s\n' "$written") >&2 || true
        fail "the sample in $document is not the program's report (above: the sample, then the report)"
    fi
    echo "$document: the sample is the program's report"
done
