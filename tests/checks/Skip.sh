#!/usr/bin/env bash
# Stands for a check that cannot run in this build: prints why and exits 77, which CTest counts as skipped.
# Usage: Skip.sh REASON
echo "skipped: $1"
exit 77
