#!/usr/bin/env bash
# Checks a binary for the hardening Debian builds its packages with: position-independent, full RELRO
# (read-only relocations, bound at start), stack protector and fortified library calls.
# Usage: HardeningTest.sh PROGRAM READELF NM (the binary tools for the program's architecture)
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1 readelf=$2 nm=$3

header=$("$readelf" --file-header --wide "$program")
dynamic=$("$readelf" --dynamic --wide "$program")
segments=$("$readelf" --program-headers --wide "$program")
imports=$("$nm" --dynamic --undefined-only --format=just-symbols "$program" | sed 's/@.*//')

grep -Eq 'Type: +DYN' <<<"$header" || fail "not position-independent: $(grep Type: <<<"$header")"
grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "not marked as a PIE executable"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no RELRO segment"
grep -Eq '\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' <<<"$dynamic" || fail "relocations are not bound at start (partial RELRO)"
grep -qx '__stack_chk_fail' <<<"$imports" || fail "no stack protector"
fortified=$(grep -E '^__[a-z_]+_chk$' <<<"$imports" || true)
[ -n "$fortified" ] || fail "no fortified library call"
while IFS= read -r call; do echo "fortified: $call"; done <<<"$fortified"
echo "PIE, full RELRO, stack protector and fortification are on"
