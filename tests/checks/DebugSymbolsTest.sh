#!/usr/bin/env bash
# Unpacks the program's package and its debug-symbols package into one scratch root, makes the unpacked
# program fail on a console write, and resolves the address it prints through the debug file that the
# binary's build ID names: the line must be in the console runtime's output code.
# Usage: DebugSymbolsTest.sh PACKAGES_DIR ADDR2LINE READELF
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
folder=$1 addr2line=$2 readelf=$3

find_packages "$folder"
dpkg-deb --extract "$package" "$scratch/root"
dpkg-deb --extract "$debug_package" "$scratch/root"
program=$scratch/root/usr/bin/roundtrip

"$readelf" --sections --wide "$program" | grep '\.debug_info' >/dev/null && fail "the packaged program is not stripped"
id=$("$readelf" --notes "$program" | sed -n 's/^ *Build ID: *//p')
[ -n "$id" ] || fail "the packaged program has no build ID"
debug_file=$scratch/root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
[ -f "$debug_file" ] || fail "no debug file for build ID $id"

status=0
line=$("$program" </dev/null 2>&1 >/dev/full) || status=$?
[ "$status" -eq 28 ] || fail "writing to /dev/full ended with status $status, not 28"
address=$(sed -n 's/^Runtime error  28 at \([0-9A-F]\{8\}\)\r$/\1/p' <<<"$line")
[ -n "$address" ] || fail "no run-time error line: $line"
place=$("$addr2line" -e "$debug_file" "0x$address")
[[ "$place" == */console/ConsoleOutput.cpp:[0-9]* ]] || fail "address $address resolves to $place"
echo "address $address of the packaged program is $(basename "${place%% *}")"
