#!/usr/bin/env bash
# Stops a package build by a signal to its process group, as a cancelled CI job or a test's time limit
# stops it, while sbuild unpacks its build system, and checks that the build ends with the signal's
# status and leaves nothing behind: no process still running, nothing in the temporary folder, and no
# unpacked build system, whose files belong to the user's subordinate ids.
# Usage: StoppedBuildTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
build=$1/scripts/debian-packages.sh
temporary=$scratch/temporary
mkdir -p "$temporary"

# In a session of its own, so that the signal reaches the build's processes and none of this check's.
TMPDIR=$temporary setsid "$build" "$scratch/out" >"$scratch/build.out" 2>&1 &
group=$!
# The build system's folder, once sbuild says where it unpacks it.
tree="" waited=0
while [ -z "$tree" ] && [ "$waited" -lt 600 ] && kill -0 "$group" 2>/dev/null; do
    sleep 0.5
    waited=$((waited + 1))
    # Debian 13's sbuild puts "I: " before the line.
    tree=$(sed -n 's/^\(I: \)\{0,1\}Unpacking .* to \(.*\)\.\.\.$/\2/p' "$temporary"/*/results/build.log 2>/dev/null || true)
done
[ -n "$tree" ] || { kill -TERM -- "-$group" 2>/dev/null || true; cat "$scratch/build.out" >&2; fail "the build did not start unpacking"; }
sleep 1
kill -TERM -- "-$group"
status=0
wait "$group" || status=$?
[ "$status" -eq 143 ] || fail "a build stopped by SIGTERM ended with $status, not 143: $(cat "$scratch/build.out")"

# Those that have ended but wait for the system to collect them are gone already.
left=$(ps -o stat=,pid=,args= -g "$group" | awk '$1 !~ /^Z/') || true
[ -z "$left" ] || fail "the stopped build left processes running: $left"
[ -z "$(ls -A "$temporary")" ] || fail "the stopped build left in the temporary folder: $(ls -A "$temporary")"
[ ! -e "$tree" ] || fail "the stopped build left its unpacked build system in $tree"
echo "stopped while unpacking $tree: status 143, nothing left"
