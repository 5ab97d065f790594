#!/usr/bin/env bash
# Checks a Windows program's image: its machine, the hardening flags it carries, and what it imports: the
# millisecond counter from WINMM, its target's decoder form from the library's DLL, and no DLL of the
# MinGW runtime, which a Windows user would not have.
# Usage: WindowsImageTest.sh PROGRAM TARGET OBJDUMP EXPECTED_DECODER
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1 target=$2 objdump=$3 decoder=$4

headers=$("$objdump" -p "$program")
declare -A format=([x64]=pei-x86-64 [x86]=pei-i386)
grep -q "file format ${format[$target]}\$" <<<"$headers" || fail "$program is not a ${format[$target]} image"

# DYNAMIC_BASE (0x40) and NX_COMPAT (0x100) always, HIGH_ENTROPY_VA (0x20) on x64.
flags=$((16#$(sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")))
wanted=$((0x40 | 0x100))
[ "$target" = x86 ] || wanted=$((wanted | 0x20))
[ $((flags & wanted)) -eq "$wanted" ] || fail "DllCharacteristics $(printf '%#x' "$flags") lacks $(printf '%#x' "$wanted")"

# One "DLL symbol" line per import: the name is the last field of each entry, whose other columns
# differ between binutils releases (vma, hint or ordinal).
imports=$(awk '/DLL Name:/ { dll = $3; next } dll != "" && /^\t[0-9a-f]+[ \t]/ && $NF ~ /^[A-Za-z_][A-Za-z0-9_]*$/ { print dll, $NF }
               /^$/ { dll = "" }' <<<"$headers")
dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | sort -u | tr '\n' ' ')
# Windows' own DLLs, whose names an import library may spell in either case, and the library's.
for dll in $dlls; do
    case "${dll,,}" in
        kernel32.dll | advapi32.dll | msvcrt.dll | winmm.dll | libucl-1.dll) ;;
        *) fail "$program needs $dll, which is not part of Windows or of the package" ;;
    esac
done
grep -qix "WINMM.dll timeGetTime" <<<"$imports" || fail "timeGetTime is not imported from WINMM.dll"
grep -qx "libucl-1.dll $decoder" <<<"$imports" || fail "$decoder is not imported from libucl-1.dll"
for other in ucl_nrv2e_decompress_safe_8 ucl_nrv2e_decompress_asm_fast_safe_8; do
    [ "$other" = "$decoder" ] || ! grep -qx "libucl-1.dll $other" <<<"$imports" || fail "$program imports $other too"
done
echo "$target image, DllCharacteristics $(printf '%#x' "$flags"), imports from: $dlls"
