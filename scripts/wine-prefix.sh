#!/usr/bin/env bash
# Makes sure the Wine prefix PREFIX fits the Wine installed here, making it anew when it does not. A prefix
# holds what the Wine that made it could give it: one made while only the 64-bit Wine was installed cannot
# start even a 64-bit program once the 32-bit one is, since `wine` is then the 32-bit loader. So a prefix
# records the Wine packages and versions it was made with and the settings it was given (roundtrip-wine.txt,
# written once it is whole), and fits while they are the installed ones and this script's; one without
# that record, or half made, is recreated. Prints one line saying whether the prefix was kept, made or
# recreated. With --installed, prints the record that a prefix made now would hold instead.
# Usage: wine-prefix.sh PREFIX | wine-prefix.sh --installed
# Exit status: 0 the prefix fits, or the record is printed; 1 Wine is not installed or cannot make a
# prefix here; 2 not exactly one argument.
set -euo pipefail

# The installed Wine packages of every architecture, with their versions, one per line in a fixed order.
installed_wine() {
    dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' 2>/dev/null |
        awk '$1 ~ /^(installed|triggers-pending|triggers-awaited)$/ { print $2, $3 }' | LC_ALL=C sort
}

# A program that crashes ends there, with its exception as its status, rather than under Wine's debugger,
# which takes seconds to write its report on the program's streams and keeps them open while it lives.
settings='settings: no debugger on a crash'
debugger_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'

# The record of a prefix made now: the installed Wine, then its settings.
record_now() {
    local wine
    wine=$(installed_wine)
    [ -n "$wine" ] || return 0
    printf '%s\n%s\n' "$wine" "$settings"
}

if [ "${1:-}" = --installed ]; then
    record_now
    exit 0
fi
[ $# -eq 1 ] || { echo "usage: $0 PREFIX | $0 --installed" >&2; exit 2; }
# Wine takes only an absolute prefix.
prefix=$(realpath -m -- "$1")
record=$prefix/roundtrip-wine.txt
installed=$(record_now)
[ -n "$installed" ] || { echo "Wine is not installed here" >&2; exit 1; }

if [ -f "$record" ] && [ "$(cat "$record")" = "$installed" ]; then
    echo "Wine prefix $prefix kept: it fits the installed Wine"
    exit 0
fi
made="made"
if [ -e "$prefix" ]; then
    made="recreated, as it was made by another Wine than the installed one or with other settings"
    # A server still running for the old prefix would serve the new one from the files removed, and one
    # that a stopped test run's session keeps would never end by itself: it is stopped with its programs.
    WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true
    WINEPREFIX=$prefix wineserver --wait 2>/dev/null || true
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# Runs a Wine program in the prefix, quietly, as the tests start theirs: without address-space
# randomisation, which can stop one of them at once (the Windows toolchain says why).
in_prefix() {
    WINEDEBUG=-all WINEPREFIX=$prefix setarch --addr-no-randomize "$@" >/dev/null 2>&1
}
# wineboot returns before the prefix is whole; the server's end says it is. The debugger is set aside in
# the registry's 64-bit and 32-bit views alike.
make_prefix() {
    in_prefix wineboot --init && WINEPREFIX=$prefix wineserver --wait || return 1
    for view in 64 32; do
        in_prefix wine reg add "$debugger_key" /v Debugger /t REG_SZ /d '' /f "/reg:$view" || return 1
    done
    WINEPREFIX=$prefix wineserver --wait
}
if ! make_prefix; then
    echo "Wine cannot make a prefix in $prefix" >&2
    exit 1
fi
printf '%s\n' "$installed" >"$record"
echo "Wine prefix $prefix $made"
