#!/usr/bin/env bash
# Runs the program's whole main path under valgrind's memcheck, which sees inside the uninstrumented
# library too: any invalid read or write, use of an uninitialised value or definite leak fails.
# Usage: MemcheckTest.sh PROGRAM
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1

status=0
valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$scratch/memcheck.log" "$program" </dev/null >"$scratch/report" || status=$?
if [ "$status" -ne 0 ] || ! grep -q 'ERROR SUMMARY: 0 errors' "$scratch/memcheck.log"; then
    cat "$scratch/memcheck.log" >&2
    fail "memcheck found errors (exit status $status)"
fi
grep -q $'^Decompressed Size:  1048576\r$' "$scratch/report" || fail "the round trip did not finish under memcheck"
grep -E 'ERROR SUMMARY|in use at exit' "$scratch/memcheck.log" | sed 's/^==[0-9]*== //'
