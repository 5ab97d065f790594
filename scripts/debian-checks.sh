#!/usr/bin/env bash
# Runs the checks of Debian's packaging CI on this tree's packages: lintian, autopkgtest and, as root,
# piuparts through sbuild (scripts/debian-packages.sh --checks), blhc on its log, and the arm64 cross build.
# Copies that build from ROUNDTRIP_DEBIAN_PACKAGES's folder when set; keeps the logs in build/debian-checks.
# Usage: debian-checks.sh
# Exit status: 0 when every check passed, or could not run here and says why on its line; 1 when one failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project

out=$PWD/build/debian-checks
mkdir -p "$out"
results=()
failed=0
# Records one check's result for the closing summary, and a failure in failed.
result() {
    echo "== $1: $2"
    results+=("$1|$2")
    [[ "$2" != failed* ]] || failed=1
}
checks=(lintian blhc autopkgtest piuparts "arm64 cross build")
ready=0
{ prepare_package_tools && install_packages blhc autopkgtest piuparts; } || ready=$?
if [ "$ready" -ne "$status_done" ]; then
    for check in "${checks[@]}"; do
        result "$check" "$(outcome_of "$ready")"
    done
    summarize "Debian checks" "${results[@]}"
    exit "$failed"
fi

packages=$out/packages
if [ -n "${ROUNDTRIP_DEBIAN_PACKAGES:-}" ]; then
    rm -rf "$packages" && cp -pR "$ROUNDTRIP_DEBIAN_PACKAGES" "$packages"
else
    ./scripts/debian-packages.sh "$packages" --checks
fi
log=$packages/build.log

# Records a check that sbuild ran by its line in the log's summary ("pass" in Debian 12's and 13's sbuild,
# "successful" in testing's), showing its passed tests or, when it failed, the end of its part of the log.
sbuild_check() {
    local name=$1 key=$2 part
    part=$(sed -n "/^$name\$/,/^[IE]: $key run /p" "$log")
    if grep -qxE "$key: (pass|successful)" "$log"; then
        grep -E '^[a-z0-9-]+ +PASS|INFO: PASS:' <<<"$part" | sort -u || true
        result "$name" passed
    else
        tail -n 30 <<<"$part"
        result "$name" "failed: see build/debian-checks/packages/build.log"
    fi
}
sbuild_check lintian Lintian

# Any blhc finding fails; it reads the log only up to the checks after the build, since autopkgtest's test
# there builds the program tests as a user would. blhc looks for a progress line's compiler command within
# twice the build's jobs lines after it, reading the jobs from a DEB_BUILD_OPTIONS line at the log's head,
# which sbuild's log lacks (10 lines without one), so the copy it reads opens with that line.
parallel=$(sed -n '/^ *DEB_BUILD_OPTIONS=.*\bparallel=/{s/.*\bparallel=\([0-9]*\).*/\1/p;q}' "$log")
{ [ -z "$parallel" ] || echo "DEB_BUILD_OPTIONS=parallel=$parallel"; sed '/^| Post Build /,$d' "$log"; } >"$out/package-build.log"
if blhc --all "$out/package-build.log" >"$out/blhc.log" 2>&1; then
    result blhc passed
else
    cat "$out/blhc.log"
    result blhc "failed: see build/debian-checks/blhc.log"
fi

sbuild_check autopkgtest Autopkgtest
if [ "$(id -u)" -ne 0 ]; then
    result piuparts "skipped: piuparts makes its chroot as root, and this script runs as $(id -un)"
else
    sbuild_check piuparts Piuparts
fi

if ./scripts/cross-packages.sh "$packages" arm64; then
    result "arm64 cross build" passed
else
    result "arm64 cross build" "failed: see build/cross-packages/arm64-first.log and arm64-second.log"
fi

summarize "Debian checks" "${results[@]}"
exit "$failed"
