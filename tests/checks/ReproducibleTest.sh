#!/usr/bin/env bash
# Builds the Debian packages twice through sbuild, the second build differing from the first in its
# folder (and the folder's depth), the time zone, the locale, the number of jobs and Debian's nocheck
# option and profile (the first runs the tests, the second skips them), and fails unless both give
# byte-identical packages; diffoscope shows where they differ when it is installed. dpkg-buildpackage
# sets the umask itself, and sbuild's builds keep the machine's clock; scripts/reprotest.sh varies both.
# Usage: ReproducibleTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
build=$1/scripts/debian-packages.sh

(unset DEB_BUILD_OPTIONS DEB_BUILD_PROFILES && ROUNDTRIP_BUILD_TZ=UTC ROUNDTRIP_BUILD_LOCALE=C \
    "$build" "$scratch/first" --jobs="$(nproc)") || fail "the first package build failed"
(ROUNDTRIP_BUILD_TZ=Pacific/Kiritimati ROUNDTRIP_BUILD_LOCALE=C.UTF-8 DEB_BUILD_OPTIONS=nocheck "$build" \
    "$scratch/second" --jobs=1 --profiles=nocheck --build-path=/a/much/deeper/temporary/folder/roundtrip-build) ||
    fail "the second package build failed"
grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$scratch/first/build.log" ||
    fail "the first package build ran no tests"
! grep -q 'Test #' "$scratch/second/build.log" || fail "the nocheck build ran tests"
# The build environment that sbuild's log shows holds each variation.
for expected in "first TZ=UTC" "first LC_ALL=C" "second TZ=Pacific/Kiritimati" "second LC_ALL=C.UTF-8"; do
    grep -qx "${expected#* }" "$scratch/${expected%% *}/build.log" || fail "the ${expected%% *} build ran without ${expected#* }"
done
grep -q 'extracting roundtrip in /a/much/deeper/temporary/folder/roundtrip-build/roundtrip-' "$scratch/second/build.log" ||
    fail "the second build did not run in its deeper folder"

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
