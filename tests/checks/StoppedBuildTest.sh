#!/usr/bin/env bash
# Stops a package build by a signal to its process group, as a cancelled CI job or a test's time limit
# stops it, while sbuild unpacks its build system and, in a copy of the tree without tarballs or
# sysroots, while mmdebstrap makes the base tarball and while the Windows zips' library DLL builds, and
# checks that the build ends with the signal's status and leaves nothing behind: no process still
# running, nothing in the temporary folder, no half-made tarball, and no unpacked system, whose files
# belong to the user's subordinate ids.
# Usage: StoppedBuildTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

# Each prints the folder that the build's own system is made in and the session of the processes that
# make it, once it is begun. sbuild unpacks it in the build's session, as its log says (Debian 13's sbuild
# puts "I: " before the line).
sbuild_tree() {
    local tree
    tree=$(sed -n 's/^\(I: \)\{0,1\}Unpacking .* to \(.*\)\.\.\.$/\2/p' "$temporary"/*/results/build.log 2>/dev/null) || true
    [ -z "$tree" ] || echo "$tree $group"
}
# mmdebstrap, started by one of the build's processes, makes it in a folder of its TMPDIR.
mmdebstrap_tree() {
    local pid folder
    for pid in $(pgrep -x -P "$(pgrep -d , -s "$group")" mmdebstrap); do
        folder=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^TMPDIR=//p') || continue
        if compgen -G "$folder/mmdebstrap.*" >/dev/null; then echo "$folder $(ps -o sess= -p "$pid")" && return; fi
    done
}
# The DLL is built in a folder of the build's temporary one, once its configure has begun.
dll_tree() {
    local folder
    for folder in "$temporary"/tmp.*; do
        if [ -e "$folder/build/config.log" ]; then echo "$folder $group" && return; fi
    done
}

# Starts the build command given after the finder function and the words that name the case, stops it
# once the finder prints the folder it works in, and fails unless it ends with 143 and leaves nothing.
stop_build() {
    local find_folder=$1 case=$2 begun="" folder session waited=0 status=0 left
    shift 2
    temporary=$(mktemp -d -p "$scratch")
    # In a session of its own, so that the signal reaches the build's processes and none of this check's.
    TMPDIR=$temporary setsid "$@" >"$scratch/build.out" 2>&1 &
    group=$!
    while [ -z "$begun" ] && [ "$waited" -lt 600 ] && kill -0 "$group" 2>/dev/null; do
        sleep 0.5
        waited=$((waited + 1))
        begun=$("$find_folder")
    done
    [ -n "$begun" ] || { kill -TERM -- "-$group" 2>/dev/null || true; cat "$scratch/build.out" >&2; fail "$case: the build did not get there"; }
    read -r folder session <<<"$begun"
    sleep 1
    # A build that has ended by itself meanwhile cannot be stopped: what it said tells why it ended.
    if ! kill -TERM -- "-$group" 2>/dev/null; then
        wait "$group" || status=$?
        fail "$case: the build ended by itself, with $status, before it could be stopped: $(cat "$scratch/build.out")"
    fi
    wait "$group" || status=$?
    [ "$status" -eq 143 ] || fail "$case: a build stopped by SIGTERM ended with $status, not 143: $(cat "$scratch/build.out")"
    # Those that have ended but wait for the system to collect them are gone already.
    left=$(ps -o stat=,pid=,args= -s "$group,${session// /}" | awk '$1 !~ /^Z/') || true
    [ -z "$left" ] || fail "$case: the stopped build left processes running: $left"
    [ -z "$(ls -A "$temporary")" ] || fail "$case: the stopped build left in the temporary folder: $(ls -A "$temporary")"
    [ ! -e "$folder" ] || fail "$case: the stopped build left its system in $folder"
    echo "$case: stopped in $folder: status 143, nothing left"
}

stop_build sbuild_tree "while sbuild unpacks" "$1/scripts/debian-packages.sh" "$scratch/out"
copy=$scratch/tree
mkdir "$copy"
tar -C "$1" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
stop_build mmdebstrap_tree "while mmdebstrap makes the base tarball" "$copy/scripts/debian-packages.sh" "$scratch/out"
half_made=$(find "$copy/build/tarballs" -name '*.tar*' ! -name '*.log' ! -name '*.lock' 2>/dev/null) || true
[ -z "$half_made" ] || fail "the build stopped while mmdebstrap worked left a tarball: $half_made"

# The DLL's case, where the tools it needs and the library's source package, which the tree's own
# Windows builds downloaded, are here, as this check installs and downloads nothing.
# shellcheck source=../../scripts/lib/setup.sh
source "$1/scripts/lib/setup.sh"
absent=$(missing_packages "${windows_build_packages[@]}" | tr '\n' ' ')
if [ -n "$absent" ]; then
    echo "skipped: while the library's DLL builds, as it would install ${absent% }"
    exit 0
fi
if ! compgen -G "$1/build/sysroots/.windows-source/ucl_*.dsc" >/dev/null; then
    echo "skipped: while the library's DLL builds, as the tree has not downloaded the library's source package"
    exit 0
fi
mkdir -p "$copy/build/sysroots"
cp -R "$1/build/sysroots/.windows-source" "$copy/build/sysroots/"
stop_build dll_tree "while the library's DLL builds" "$copy/scripts/prepare.sh" windows-x86-release
