#!/usr/bin/env bash
# Checks that .gitlab-ci.yml has a job for each suite that test.sh lists, in its order, and for no other.
# Usage: PipelineSuitesTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
cd "$1"

listed=$(./scripts/test.sh --list) || fail "scripts/test.sh --list failed"
# The flow sequence after the anchor, over as many lines as it takes.
piped=$(sed -n '/^\.suites: &suites \[/,/\]$/p' .gitlab-ci.yml | tr -d ' \n' | sed 's/^[^[]*\[//; s/\].*//' | tr , '\n')
[ -n "$piped" ] || fail ".gitlab-ci.yml has no list of suites after '.suites: &suites ['"
[ "$piped" = "$listed" ] ||
    fail ".gitlab-ci.yml's suites (${piped//$'\n'/ }) are not test.sh's (${listed//$'\n'/ }), in the same order"
