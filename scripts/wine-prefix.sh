#!/usr/bin/env bash
# Remakes the Wine prefix PREFIX unless its roundtrip-wine.txt, written once it is whole, records the
# installed Wine packages and this script's settings, and says whether it was kept, made or recreated;
# --installed prints the record a prefix made now would hold. A prefix made under another Wine can fail:
# one made with only the 64-bit Wine starts no program once `wine` is the 32-bit loader. One run at a time
# decides for a prefix, as the Windows builds share it.
# Usage: wine-prefix.sh PREFIX | wine-prefix.sh --installed
# Exit status: 0 the prefix fits, or the record is printed; 1 Wine is not installed or cannot make a
# prefix here; 2 not exactly one argument.
set -euo pipefail

# The installed Wine packages of every architecture, with their versions, one per line in a fixed order.
installed_wine() {
    dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' 2>/dev/null |
        awk '$1 ~ /^(installed|triggers-pending|triggers-awaited)$/ { print $2, $3 }' | LC_ALL=C sort
}

# A crashing program ends with its exception as its status, not under Wine's debugger, which takes seconds
# and holds the program's streams open.
settings='settings: no debugger on a crash'
debugger_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'

# Prints the record of a prefix made now, the installed Wine then its settings; nothing without Wine.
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
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

if [ -f "$record" ] && [ "$(cat "$record")" = "$installed" ]; then
    echo "Wine prefix $prefix kept: it fits the installed Wine"
    exit 0
fi
made="made"
if [ -e "$prefix" ]; then
    made="recreated, as it was made by another Wine than the installed one or with other settings"
    # A server left on the old prefix would serve the new one from removed files, or never end if a stopped
    # test run's session holds it.
    WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true
    WINEPREFIX=$prefix wineserver --wait 2>/dev/null || true
fi
rm -rf "$prefix"
# Runs a Wine program quietly in the prefix, as the tests do: without address-space randomisation, which can
# stop Wine at once (the Windows toolchain says why), and without the lock, which Wine's server outlives.
in_prefix() {
    WINEDEBUG=-all WINEPREFIX=$prefix setarch --addr-no-randomize "$@" >/dev/null 2>&1 9>&-
}
# wineboot returns before the prefix is whole: the server's end says it is.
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
