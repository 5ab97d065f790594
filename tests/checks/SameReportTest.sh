#!/usr/bin/env bash
# Checks that this build's program, started through its launcher, writes the reference binary's report
# byte for byte apart from the timing line, and ends with status 0 at the end of its input.
# Usage: SameReportTest.sh REFERENCE_PROGRAM PROGRAM
source "$(dirname "$0")/common.sh"
reference=$1 program=$2

theirs=$("$reference" </dev/null | sed '5s/^[0-9]*\r$/#\r/') || fail "$reference did not end with status 0"
ours=$(masked_report "$program") || fail "$program did not end with status 0"
[ "$theirs" = "$ours" ] || { diff <(echo "$theirs") <(echo "$ours") | cat -A >&2; fail "the reports differ"; }
echo "$(basename "$program") writes the reference build's report"
