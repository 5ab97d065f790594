#!/usr/bin/env bash
# Prints the Windows zip's README.txt: doc/windows-readme.txt with the version, target and exit statuses
# (scripts/exit-statuses.sh) put in, with Windows line ends.
# Usage: windows-readme.sh VERSION TARGET
# Exit status: 0 printed; 1 a step failed; 2 not exactly two arguments.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
[ $# -eq 2 ] || { echo "usage: $0 VERSION TARGET" >&2; exit 2; }
statuses=$(./scripts/exit-statuses.sh windows)
awk -v statuses="$statuses" '$0 == "@EXIT_STATUSES@" { print statuses; next } { print }' doc/windows-readme.txt |
    sed -e "s/@VERSION@/$1/" -e "s/@TARGET@/$2/" -e 's/$/\r/'
