#!/usr/bin/env bash
# Checks how the scripts make a tarball with mmdebstrap (kept_tarball), through a stand-in for it first on
# PATH: called with descriptors open beyond the standard three, as CTest leaves its logs open to a test,
# mmdebstrap gets none of them; a tarball is kept for the same record and options and made again for
# others; a failing mmdebstrap shows its error lines, exits 1 and leaves neither its half-made tarball nor
# its folder.
# Usage: TarballTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
# shellcheck source=../../scripts/lib/setup.sh
source "$1/scripts/lib/setup.sh"
mkdir -p "$scratch/bin" "$scratch/trees"
# The stand-in logs, in the folder ROUNDTRIP_STANDIN_LOGS names, its arguments and the descriptors that
# what it runs inherits, as ls lists its own but the folder it reads (the shell's own are closed on exec,
# and a listing of the shell's from a pipeline would catch its pipes), and makes its target, the argument
# before the last; with ROUNDTRIP_MMDEBSTRAP_FAILS set it then fails, leaving that target half-made, as a
# failing mmdebstrap can, after a hook's tool's error line.
cat >"$scratch/bin/mmdebstrap" <<'EOF'
#!/bin/sh
echo "$*" >>"$ROUNDTRIP_STANDIN_LOGS/calls"
ls -l /proc/self/fd >"$ROUNDTRIP_STANDIN_LOGS/listing"
grep -v -- '-> /proc/[0-9]*/fd$' "$ROUNDTRIP_STANDIN_LOGS/listing" | sed -n 's/.* \([0-9][0-9]*\) -> .*/\1/p' | sort -n |
    tr '\n' ' ' >"$ROUNDTRIP_STANDIN_LOGS/descriptors"
eval "target=\${$(($# - 1))}" && : >"$target"
if [ -n "${ROUNDTRIP_MMDEBSTRAP_FAILS:-}" ]; then
    printf '%s\n' "I: running --setup-hook in shell" "tar: start.tar.gz: Cannot open: Permission denied" "E: a planted failure"
    exit 1
fi
EOF
chmod +x "$scratch/bin/mmdebstrap"
export PATH="$scratch/bin:$PATH" ROUNDTRIP_SBUILD_TREES=$scratch/trees ROUNDTRIP_STANDIN_LOGS=$scratch
tarball_store=$scratch/store
calls() { wc -l <"$scratch/calls"; }

tarball=$scratch/store/base.tar.gz
kept_tarball "$tarball" "a record" --variant=buildd 3>/dev/null 7>/dev/null 9</dev/null 12</dev/null ||
    fail "kept_tarball failed with a stand-in that succeeds"
[ -f "$tarball" ] || fail "no tarball was made"
[ "$(cat "$scratch/descriptors")" = "0 1 2 " ] || fail "mmdebstrap started with the descriptors $(cat "$scratch/descriptors")"
echo "made with the standard descriptors alone"

kept_tarball "$tarball" "a record" --variant=buildd || fail "kept_tarball failed on a kept tarball"
[ "$(calls)" -eq 1 ] || fail "the same record and options made the tarball again"
kept_tarball "$tarball" "a record" --variant=minbase || fail "kept_tarball failed with other options"
[ "$(calls)" -eq 2 ] || fail "other options kept the tarball made for the first ones"
echo "kept for the same record and options, made again for others"

status=0
said=$(ROUNDTRIP_MMDEBSTRAP_FAILS=1 kept_tarball "$scratch/store/failed.tar.gz" "a record" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a failing mmdebstrap gave $status, not 1: $said"
grep -qx "E: a planted failure" <<<"$said" || fail "a failing mmdebstrap's error line is not shown: $said"
grep -qx "tar: start.tar.gz: Cannot open: Permission denied" <<<"$said" ||
    fail "the error line of a failing mmdebstrap's hook is not shown: $said"
! grep -q '^I: ' <<<"$said" || fail "a failing mmdebstrap's progress lines are shown: $said"
[ ! -e "$scratch/store/failed.tar.gz" ] || fail "a failing mmdebstrap's half-made tarball was kept"
[ -z "$(ls -A "$scratch/trees")" ] || fail "a failing mmdebstrap left its folder: $(ls -A "$scratch/trees")"
echo "a failing mmdebstrap: exit 1, its errors and its hook's shown, nothing left"
