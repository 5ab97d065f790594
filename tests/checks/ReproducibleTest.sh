#!/usr/bin/env bash
# Builds the Debian packages twice, the second build differing from the first in its folder (and the
# folder's depth), the clock, the time zone, the locale, the umask, the number of jobs and Debian's
# nocheck option and profile (the first runs the tests, the second skips them), and fails unless both give
# byte-identical packages; diffoscope shows where they differ when it is installed.
# Usage: ReproducibleTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
build=$1/scripts/debian-packages.sh

mkdir -p "$scratch/tmp" "$scratch/a/much/deeper/temporary/folder"
(umask 0022 && unset DEB_BUILD_OPTIONS DEB_BUILD_PROFILES && TMPDIR=$scratch/tmp TZ=UTC LC_ALL=C ROUNDTRIP_PACKAGE_JOBS=auto "$build" "$scratch/first") ||
    fail "the first package build failed"
later=()
if command -v faketime >/dev/null; then
    later=(faketime '+398 days')
else
    echo "faketime is not installed here: the clock is not varied"
fi
(umask 0002 && TMPDIR=$scratch/a/much/deeper/temporary/folder TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
    ROUNDTRIP_PACKAGE_JOBS=1 DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck "${later[@]}" "$build" \
    "$scratch/second") || fail "the second package build failed"
grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$scratch/first/build.log" ||
    fail "the first package build ran no tests"
! grep -q 'Test #' "$scratch/second/build.log" || fail "the nocheck build ran tests"

status=0
for first in "$scratch"/first/*.deb; do
    second=$scratch/second/$(basename "$first")
    [ -f "$second" ] || fail "the second build made no $(basename "$first")"
    if cmp -s "$first" "$second"; then
        echo "$(sha256sum "$first" | cut -c1-16)  $(basename "$first"): identical"
    else
        echo "$(basename "$first") differs between the two builds" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope "$first" "$second" >&2 || true
        fi
        status=1
    fi
done
[ "$status" -eq 0 ] || fail "the packages are not reproducible"
