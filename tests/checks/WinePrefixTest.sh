#!/usr/bin/env bash
# Checks that the scripts' Wine prefix is recreated whenever it does not fit the installed Wine, as when
# the 32-bit Wine was installed after the prefix was made (a second test run's fault), or lacks the
# settings the script gives it, and kept while it fits; that of two builds making it fit at once, as the
# Windows builds share it, one makes it and the other keeps it; that the prefix made runs this build's
# program with nothing of Wine's on its standard error; and that a program crashing there ends without
# Wine's debugger, which would write its report among a test's output and keep the test's streams open.
# Usage: WinePrefixTest.sh all|made PREFIX_SCRIPT PROGRAM UNIT_TESTS LIBRARY_FOLDER RUNTIME_FOLDER WINE_COMMAND...
#   (all: every check; made: the last two only, in a prefix made; UNIT_TESTS: the unit test program, whose
#   death tests crash on purpose; WINE_COMMAND: how the tests start Wine's loader, as their emulator ends)
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
scope=$1 script=$2 program=$3 unit_tests=$4 library=$5 runtime=$6
shift 6
wine=("$@")
prefix="$scratch/wine prefix"
record=$prefix/roundtrip-wine.txt
# The scratch prefix's server goes with the scratch folder, whichever way the check ends.
trap 'WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true; rm -rf "$scratch"' EXIT

installed=$("$script" --installed)
# Each case: how the prefix is left before the script runs, and what the script must say it did. The last
# leaves the old prefix a server that would never end by itself, as a stopped test run's session does.
if [ "$scope" = made ]; then
    # The other target's build goes through the script's decisions, which are the same for both.
    cases=("none|made")
else
    # Two runs at once where there is no prefix: one makes it while the other waits for it, then keeps it.
    rm -rf "$prefix"
    "$script" "$prefix" >"$scratch/rival" 2>&1 &
    said=$(timeout 120 "$script" "$prefix") || fail "two at once: the script failed or did not end in 120 s: $said"
    wait "$!" || fail "two at once: the rival run failed: $(cat "$scratch/rival")"
    pair=$(printf '%s\n' "$said" "$(cat "$scratch/rival")" | sed -e "s|^Wine prefix $prefix ||" -e 's/:.*//' | LC_ALL=C sort |
        paste -sd ' ')
    [ "$pair" = "kept made" ] || fail "two at once: wanted one made and one kept, they said: $said / $(cat "$scratch/rival")"
    [ "$(cat "$record")" = "$installed" ] || fail "two at once: the prefix's record is not the installed Wine"
    echo "two at once: $pair"
    cases=(
        "fits|kept"
        "first-run|recreated"
        "no-record|recreated"
        "old-settings-server-kept|recreated"
    )
fi

# The record a first run left: the installed Wine without its 32-bit part, or with one it never had.
if grep -q ':i386 ' <<<"$installed"; then
    first_run=$(grep -v ':i386 ' <<<"$installed")
else
    first_run=$(printf '%s\nwine32:i386 %s\n' "$installed" "$(awk 'NR == 1 { print $2 }' <<<"$installed")")
fi
for case in "${cases[@]}"; do
    state=${case%%|*} wanted=${case#*|}
    case $state in
        none) rm -rf "$prefix" ;;
        fits) ;;
        first-run) printf '%s\n' "$first_run" >"$record" ;;
        no-record) rm -f "$record" ;;
        old-settings-server-kept)
            grep -v '^settings: ' <<<"$installed" >"$record"
            WINEPREFIX=$prefix wineserver --persistent </dev/null >/dev/null 2>&1
            ;;
    esac
    touch "$prefix/left by the case" 2>/dev/null || true
    said=$(timeout 120 "$script" "$prefix") || fail "$state: the script failed or did not end in 120 s: $said"
    [[ "$said" == "Wine prefix $prefix $wanted"* ]] || fail "$state: wanted \"$wanted\", the script said: $said"
    [ "$(cat "$record")" = "$installed" ] || fail "$state: the prefix's record is not the installed Wine"
    if [ "$wanted" = kept ]; then
        [ -e "$prefix/left by the case" ] || fail "$state: a prefix that fits was recreated"
    else
        [ ! -e "$prefix/left by the case" ] || fail "$state: the old prefix was not removed"
    fi
    echo "$state: $said"
done

# The program is the first of the prefix's new server, which is when Wine sets up its desktop: nothing of
# that may reach the program's standard error, where the tests expect its own lines alone, as long as
# Wine gets the suites' own runtime folder.
WINEPREFIX=$prefix wineserver --wait
# How a program starts in the prefix made, as the tests start theirs.
in_prefix=(env WINEDEBUG=-all WINEPREFIX="$prefix" WINEPATH="$library" XDG_RUNTIME_DIR="$runtime" "${wine[@]}")
report=$("${in_prefix[@]}" "$program" </dev/null 2>"$scratch/error") ||
    fail "the program did not run in the prefix made"
[ ! -s "$scratch/error" ] || fail "Wine wrote to the program's standard error: $(cat "$scratch/error")"
case "$report" in
    UCL-Version:*"Press Enter to exit"*) echo "the program ran in the prefix made" ;;
    *) fail "the program wrote no whole report in the prefix made: $report" ;;
esac

# Wine's debugger, started for a crash, writes its report on the crashing program's output.
crashes=$("${in_prefix[@]}" "$unit_tests" --gtest_filter='GuardedBufferDeathTest.*' </dev/null 2>&1) ||
    fail "the death tests failed in the prefix made: $crashes"
debugger=$(grep -E '^(Unhandled exception|System information):' <<<"$crashes") &&
    fail "a crash in the prefix made started Wine's debugger, which wrote: $debugger"
echo "the death tests' crashes ended without a debugger"
# The prefix's server saves it on leaving, which must happen before the scratch folder goes.
WINEPREFIX=$prefix wineserver --wait
