#!/usr/bin/env bash
# Makes sure the Wine prefix PREFIX fits the Wine installed here, making it anew when it does not. A prefix
# holds what the Wine that made it could give it: one made while only the 64-bit Wine was installed cannot
# start even a 64-bit program once the 32-bit one is, since `wine` is then the 32-bit loader. So a prefix
# records the Wine packages and versions it was made with (roundtrip-wine.txt, written once it is whole),
# and fits while they are the installed ones; one without that record, or half made, is made again.
# Prints one line saying whether the prefix was kept, made or made again. With --installed, prints the
# record of the installed Wine instead.
# Usage: wine-prefix.sh PREFIX | wine-prefix.sh --installed
# Exit status: 0 the prefix fits, or the record is printed; 1 Wine is not installed or cannot make a
# prefix here; 2 the arguments are not one.
set -euo pipefail

# The installed Wine packages of every architecture, with their versions, one per line in a fixed order.
installed_wine() {
    dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' 2>/dev/null |
        awk '$1 ~ /^(installed|triggers-pending|triggers-awaited)$/ { print $2, $3 }' | LC_ALL=C sort
}

if [ "${1:-}" = --installed ]; then
    installed_wine
    exit 0
fi
[ $# -eq 1 ] || { echo "usage: $0 PREFIX | $0 --installed" >&2; exit 2; }
# Wine takes only an absolute prefix.
prefix=$(realpath -m -- "$1")
record=$prefix/roundtrip-wine.txt
installed=$(installed_wine)
[ -n "$installed" ] || { echo "Wine is not installed here" >&2; exit 1; }

if [ -f "$record" ] && [ "$(cat "$record")" = "$installed" ]; then
    echo "Wine prefix $prefix kept: it fits the installed Wine"
    exit 0
fi
made="made"
if [ -e "$prefix" ]; then
    made="made again, as it was made by another Wine than the installed one"
    # A server still running for the old prefix would serve the new one from the files removed.
    WINEPREFIX=$prefix wineserver --wait 2>/dev/null || true
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# wineboot returns before the prefix is whole; the server's end says it is. Its processes start as the
# tests start theirs, without address-space randomisation, which can stop one of them at once (the Windows
# toolchain says why).
if ! WINEDEBUG=-all WINEPREFIX=$prefix setarch --addr-no-randomize wineboot --init >/dev/null 2>&1 ||
    ! WINEPREFIX=$prefix wineserver --wait; then
    echo "Wine cannot make a prefix in $prefix" >&2
    exit 1
fi
printf '%s\n' "$installed" >"$record"
echo "Wine prefix $prefix $made"
