#!/usr/bin/env bash
# Runs Debian's own checks on this tree's packages, as Debian's CI for packaging does: blhc on the build
# log; the package's tests of the installed program (debian/tests) with autopkgtest, in a throwaway chroot
# of this machine's release; piuparts, which installs the program and its debug symbols from a local
# repository into another such chroot, purges them and looks for anything left behind; and the arm64
# cross build that Debian's CI offers (scripts/cross-packages.sh, which also checks it). Builds the
# packages first, with their tests (scripts/debian-packages.sh), and keeps every log in build/debian-checks.
# Exit status: 0 when every check passed, or could not run here and says why on its line; 1 when one failed.
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# shellcheck source=chroot.sh
source "$(dirname "${BASH_SOURCE[0]}")/chroot.sh"
mapfile -t build_depends < <(build_dependencies)
install_packages "${package_packages[@]}" "${build_depends[@]}" blhc autopkgtest piuparts apt-utils

out=$PWD/build/debian-checks
mkdir -p "$out"
# However the script ends, nothing of the machine's stays mounted in the testbed.
testbed=""
trap '[ -z "$testbed" ] || close_chroot "$testbed"' EXIT
# One job, so that each compiler command follows the line announcing it, where blhc looks for it.
ROUNDTRIP_PACKAGE_JOBS=1 ./scripts/debian-packages.sh "$out/packages"
changes=$(echo "$out"/packages/roundtrip_*.changes)

results=()
failed=0
# Records one check's result for the closing line.
result() {
    echo "== $1: $2"
    results+=("$1|$2")
    [[ "$2" != failed* ]] || failed=1
}

# Every line blhc finds wanting in the compiler and linker commands is a failure.
if blhc --all "$out/packages/build.log" >"$out/blhc.log" 2>&1; then
    result blhc passed
else
    cat "$out/blhc.log"
    result blhc "failed (build/debian-checks/blhc.log)"
fi

# Runs autopkgtest on the .changes (its source package and both binary packages) in a fresh chroot.
run_autopkgtest() {
    local status=0
    testbed=$(scratch_folder testbed) && open_chroot "$testbed" || return 1
    rm -rf "$out/autopkgtest"
    autopkgtest --output-dir "$out/autopkgtest" "$changes" -- chroot "$testbed" >"$out/autopkgtest.log" 2>&1 ||
        status=$?
    close_chroot "$testbed" || true
    grep -E '^[a-z0-9-]+ +(PASS|FAIL|SKIP|FLAKY)' "$out/autopkgtest.log" || true
    # 0 is every test passed; 2 would be a test skipped, 8 no test at all, the others failures.
    [ "$status" -eq 0 ] || { tail -n 30 "$out/autopkgtest.log"; return 1; }
}

# Runs piuparts on the two packages, which apt takes from a local repository as it would from Debian's.
run_piuparts() {
    local repo base mirror status=0
    base=$(base_chroot) || return 1
    mirror=$(archive_mirror)
    repo=$(scratch_folder repository)
    cp "$out"/packages/*.deb "$repo/"
    (cd "$repo" && apt-ftparchive packages . >Packages)
    piuparts --basetgz "$base" --distribution "$(release_codename)" --mirror "$mirror main" \
        --bindmount "$repo" --extra-repo "deb [trusted=yes] file://$repo ./" \
        --apt roundtrip roundtrip-dbgsym >"$out/piuparts.log" 2>&1 || status=$?
    rm -rf "$repo"
    [ "$status" -eq 0 ] || { tail -n 30 "$out/piuparts.log"; return 1; }
    grep -E '^[0-9:m. ]*PASS:' "$out/piuparts.log" || true
}

chroots=0
can_make_chroots || chroots=$?
if [ "$chroots" -eq "$status_done" ]; then
    if run_autopkgtest; then result autopkgtest passed; else result autopkgtest "failed (build/debian-checks/autopkgtest.log)"; fi
    if run_piuparts; then result piuparts passed; else result piuparts "failed (build/debian-checks/piuparts.log)"; fi
    if ./scripts/cross-packages.sh "$out/packages" arm64; then
        result "arm64 cross build" passed
    else
        result "arm64 cross build" "failed (build/cross-packages/build.log)"
    fi
elif [ "$chroots" -eq "$status_not_here" ]; then
    for check in autopkgtest piuparts "arm64 cross build"; do result "$check" "skipped: $skip_reason"; done
else
    for check in autopkgtest piuparts "arm64 cross build"; do result "$check" "failed: $step_failure"; done
fi

summarize "Debian checks" "${results[@]}"
exit "$failed"
