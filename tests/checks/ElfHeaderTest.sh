#!/usr/bin/env bash
# Checks that a binary is really of the Debian architecture it was built for, from its ELF header: the
# machine, the word size, the byte order and the program loader, which alone tells armhf (hard-float)
# from armel.
# Usage: ElfHeaderTest.sh PROGRAM ARCHITECTURE READELF
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1 architecture=$2 readelf=$3

# architecture: machine as readelf names it, class, byte order, loader
declare -A expected=(
    [amd64]="Advanced Micro Devices X86-64|ELF64|little endian|/lib64/ld-linux-x86-64.so.2"
    [i386]="Intel 80386|ELF32|little endian|/lib/ld-linux.so.2"
    [arm64]="AArch64|ELF64|little endian|/lib/ld-linux-aarch64.so.1"
    [armhf]="ARM|ELF32|little endian|/lib/ld-linux-armhf.so.3"
    [armel]="ARM|ELF32|little endian|/lib/ld-linux.so.3"
    [ppc64el]="PowerPC64|ELF64|little endian|/lib64/ld64.so.2"
    [s390x]="IBM S/390|ELF64|big endian|/lib/ld64.so.1"
    [mips64el]="MIPS R3000|ELF64|little endian|/lib64/ld.so.1"
    [mipsel]="MIPS R3000|ELF32|little endian|/lib/ld.so.1"
    [riscv64]="RISC-V|ELF64|little endian|/lib/ld-linux-riscv64-lp64d.so.1"
    [loong64]="LoongArch|ELF64|little endian|/lib64/ld-linux-loongarch-lp64d.so.1"
)
[ -n "${expected[$architecture]:-}" ] || fail "no expected ELF header for architecture $architecture"
IFS='|' read -r machine class order loader <<<"${expected[$architecture]}"

header=$("$readelf" --file-header --wide "$program")
value() { sed -n "s/^ *$1: *//p" <<<"$header"; }
[ "$(value Machine)" = "$machine" ] || fail "machine is $(value Machine), not $machine"
[ "$(value Class)" = "$class" ] || fail "class is $(value Class), not $class"
[[ "$(value Data)" == *", $order" ]] || fail "byte order is $(value Data), not $order"
interpreter=$("$readelf" --program-headers --wide "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
[ "$interpreter" = "$loader" ] || fail "program loader is $interpreter, not $loader"
echo "$architecture: $machine, $class, $order, loaded by $loader"
