#!/usr/bin/env bash
# Fails on any warning groff or mandoc gives for the manual page.
# Usage: ManualLint.sh MANUAL_PAGE
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
page=$1

groff -man -ww -z "$page" 2>"$scratch/groff.log" || fail "groff failed"
[ ! -s "$scratch/groff.log" ] || { cat "$scratch/groff.log" >&2; fail "groff warns about $page"; }
mandoc -T lint -W warning "$page" || fail "mandoc warns about $page"
# Rendered as man(1) shows it, with no warning either.
MANWIDTH=80 man -l "$page" 2>"$scratch/man.log" >/dev/null || fail "man cannot render $page"
[ ! -s "$scratch/man.log" ] || { cat "$scratch/man.log" >&2; fail "man warns about $page"; }
echo "manual page lints clean"
