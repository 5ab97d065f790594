#!/usr/bin/env bash
# Checks that a binary is really of the Debian architecture it was built for, from its ELF header: the
# machine, the word size, the byte order and the program loader, which alone tells armhf (hard-float)
# from armel, as cmake/toolchains/architectures.txt gives them.
# Usage: ElfHeaderTest.sh PROGRAM ARCHITECTURE READELF
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1 architecture=$2 readelf=$3
table=$(dirname "$0")/../../cmake/toolchains/architectures.txt

read -r machine class order loader < <(awk -v name="$architecture" '$1 == name { print $6, $7, $8, $9 }' "$table") || true
[ -n "${loader:-}" ] || fail "no ELF header facts for architecture $architecture in $table"
machine=${machine//_/ }

header=$("$readelf" --file-header --wide "$program")
value() { sed -n "s/^ *$1: *//p" <<<"$header"; }
[ "$(value Machine)" = "$machine" ] || fail "machine is $(value Machine), not $machine"
[ "$(value Class)" = "$class" ] || fail "class is $(value Class), not $class"
[[ "$(value Data)" == *", $order endian" ]] || fail "byte order is $(value Data), not $order endian"
interpreter=$("$readelf" --program-headers --wide "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
[ "$interpreter" = "$loader" ] || fail "program loader is $interpreter, not $loader"
echo "$architecture: $machine, $class, $order endian, loaded by $loader"
