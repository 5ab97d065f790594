#!/usr/bin/env bash
# Runs Debian's own checks on this tree's packages, as Debian's CI for packaging does, each through
# Debian's own tool in unshare mode on the release's base tarball (scripts/lib/debian-tools.sh): sbuild builds
# the packages with one job and runs lintian, down to its informational tags, autopkgtest with the
# package's tests of the installed program (debian/tests) and, as root, piuparts, which installs the
# program and its debug symbols, purges them and looks for anything left behind
# (scripts/debian-packages.sh --checks); then blhc reads sbuild's build log, and the arm64 cross build
# that Debian's CI offers is made and checked (scripts/cross-packages.sh). Within a test run,
# ROUNDTRIP_DEBIAN_PACKAGES names the folder of that same build made once for the suites that need it,
# which it reads instead of building. Keeps every log in build/debian-checks.
# Usage: debian-checks.sh
# Exit status: 0 when every check passed, or could not run here and says why on its line; 1 when one failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
install_packages "${program_packages[@]}"
# shellcheck source=lib/debian-tools.sh
source "$project_root/scripts/lib/debian-tools.sh"

out=$PWD/build/debian-checks
mkdir -p "$out"
results=()
failed=0
# Records one check's result for the closing line.
result() {
    echo "== $1: $2"
    results+=("$1|$2")
    [[ "$2" != failed* ]] || failed=1
}
checks=(lintian blhc autopkgtest piuparts "arm64 cross build")
ready=0
{ prepare_package_tools && install_or_say_why blhc autopkgtest piuparts; } || ready=$?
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

# A check that sbuild ran, by its line in the summary that ends the log: "pass" in Debian 12's and 13's
# sbuild, "successful" with no tag in testing's. Its part of the log starts with its name underlined and
# ends with sbuild's line on how it ran; a passed one shows the lines of its tests that passed, a failed
# one its end.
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

# Every line blhc finds wanting in the compiler and linker commands is a failure. It reads the log up
# to the checks after the build, as autopkgtest's test builds the program tests there as a user would.
sed '/^| Post Build /,$d' "$log" >"$out/package-build.log"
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
