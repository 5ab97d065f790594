#!/usr/bin/env bash
# Runs Debian's own checks on this tree's packages, as Debian's CI for packaging does, each through
# Debian's own tool in unshare mode on the release's base tarball (scripts/debian-tools.sh): lintian as
# sbuild runs it after the build, down to its informational tags; blhc on sbuild's build log; the
# package's tests of the installed program (debian/tests) with autopkgtest-virt-unshare; piuparts, which
# installs the program and its debug symbols from a local repository, purges them and looks for anything
# left behind; and the arm64 cross build that Debian's CI offers (scripts/cross-packages.sh, which also
# checks it). Keeps every log in build/debian-checks.
# Exit status: 0 when every check passed, or could not run here and says why on its line; 1 when one failed.
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
enter_project
install_packages "${program_packages[@]}"
# shellcheck source=debian-tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/debian-tools.sh"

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
{ ready_package_tools && install_or_say_why blhc autopkgtest piuparts apt-utils; } || ready=$?
if [ "$ready" -ne "$status_done" ]; then
    for check in "${checks[@]}"; do
        if [ "$ready" -eq "$status_not_here" ]; then result "$check" "skipped: $skip_reason"; else result "$check" "failed: $step_failure"; fi
    done
    summarize "Debian checks" "${results[@]}"
    exit "$failed"
fi

# One job, so that each compiler command follows the line announcing it, where blhc looks for it. A
# tag that lintian reports fails, but for the policy version that an older release's lintian compares.
# sbuild installs lintian in the build system through its apt resolver.
./scripts/debian-packages.sh "$out/packages" --jobs=1 --run-lintian --build-dep-resolver=apt \
    --lintian-opts="--display-level=>=info --fail-on=error,warning,info --suppress-tags=newer-standards-version,out-of-date-standards-version"
changes=$(echo "$out"/packages/roundtrip_*.changes)
tarball=$(base_tarball)

# sbuild's summary line: "pass" in Debian 12's and 13's sbuild, "successful" with no tag in testing's.
if grep -qxE 'Lintian: (pass|successful)' "$out/packages/build.log"; then
    result lintian passed
else
    sed -n '/^Running lintian/,/Lintian run /p' "$out/packages/build.log" | tail -n 30
    result lintian "failed (build/debian-checks/packages/build.log)"
fi

# Every line blhc finds wanting in the compiler and linker commands is a failure.
if blhc --all "$out/packages/build.log" >"$out/blhc.log" 2>&1; then
    result blhc passed
else
    cat "$out/blhc.log"
    result blhc "failed (build/debian-checks/blhc.log)"
fi

# Runs autopkgtest on the .changes (its source package and both binary packages) in a fresh system
# unpacked from the tarball, whose package lists it reads first. autopkgtest-virt-unshare hands the
# tarball's path to a shell unquoted, so it is given a link on a path without the spaces a clone's may hold.
run_autopkgtest() {
    local status=0 link
    rm -rf "$out/autopkgtest"
    link=$(mktemp -d)
    ln -s "$tarball" "$link/base.tar.gz"
    autopkgtest --output-dir "$out/autopkgtest" --setup-commands='apt-get -q update' "$changes" -- \
        unshare --release "$(release_codename)" --arch "$(dpkg --print-architecture)" --tarball "$link/base.tar.gz" \
        >"$out/autopkgtest.log" 2>&1 || status=$?
    rm -rf "$link"
    grep -E '^[a-z0-9-]+ +(PASS|FAIL|SKIP|FLAKY)' "$out/autopkgtest.log" | sort -u || true
    # 0 is every test passed; 2 would be a test skipped, 8 no test at all, the others failures.
    [ "$status" -eq 0 ] || { tail -n 30 "$out/autopkgtest.log"; return 1; }
}
if run_autopkgtest; then result autopkgtest passed; else result autopkgtest "failed (build/debian-checks/autopkgtest.log)"; fi

# Runs piuparts on the two packages, which apt takes from a local repository as it would from Debian's.
run_piuparts() {
    local repo status=0
    repo=$(scratch_folder repository) || return 1
    cp "$out"/packages/*.deb "$repo/"
    (cd "$repo" && apt-ftparchive packages . >Packages)
    piuparts --basetgz "$tarball" --distribution "$(release_codename)" --mirror "$(archive_mirror) main" \
        --bindmount "$repo" --extra-repo "deb [trusted=yes] file://$repo ./" \
        --apt roundtrip roundtrip-dbgsym >"$out/piuparts.log" 2>&1 || status=$?
    rm -rf "$repo"
    [ "$status" -eq 0 ] || { tail -n 30 "$out/piuparts.log"; return 1; }
    grep -E '^[0-9:m. ]*PASS:' "$out/piuparts.log" || true
}
# piuparts has no unshare mode: it makes its chroot itself, as root.
if [ "$(id -u)" -ne 0 ]; then
    result piuparts "skipped: piuparts makes its chroot as root, and this script runs as $(id -un)"
elif run_piuparts; then
    result piuparts passed
else
    result piuparts "failed (build/debian-checks/piuparts.log)"
fi

if ./scripts/cross-packages.sh "$out/packages" arm64; then
    result "arm64 cross build" passed
else
    result "arm64 cross build" "failed (build/cross-packages/arm64-first.log, arm64-second.log)"
fi

summarize "Debian checks" "${results[@]}"
exit "$failed"
