#!/usr/bin/env bash
# Builds the Debian packages a second time through sbuild, differing from the first build in its folder
# (and the folder's depth), the time zone, the locale, the number of jobs and Debian's nocheck option
# and profile (the first ran the tests, the second skips them), and fails unless both give
# byte-identical packages; diffoscope shows where they differ when it is installed. The first build is
# the one the other package checks read, made by scripts/debian-packages.sh with sbuild's time zone
# (UTC) and locale (C.UTF-8), and the machine's jobs or, in a test run with Debian's checks, one job, which
# the command in its log gives. dpkg-buildpackage sets the umask itself, and
# sbuild's builds keep the machine's clock; scripts/reprotest.sh varies both.
# Usage: ReproducibleTest.sh SOURCE_DIR FIRST_BUILD_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
build=$1/scripts/debian-packages.sh
first=$2 second=$scratch/second
first_jobs=$(sed -n 's/^Command: dpkg-buildpackage .* -j\([0-9]*\)$/\1/p' "$first/build.log")
[ -n "$first_jobs" ] || fail "the first package build's log gives no dpkg-buildpackage command with its jobs"

(ROUNDTRIP_BUILD_TZ=Pacific/Kiritimati ROUNDTRIP_BUILD_LOCALE=C DEB_BUILD_OPTIONS=nocheck "$build" "$second" \
    --jobs=$((first_jobs == 1 ? 2 : 1)) --profiles=nocheck --build-path=/a/much/deeper/temporary/folder/roundtrip-build) ||
    fail "the second package build failed"
grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$first/build.log" ||
    fail "the first package build ran no tests"
! grep -q 'Test #' "$second/build.log" || fail "the nocheck build ran tests"
# The build environment that sbuild's log shows holds each variation.
for expected in "$first TZ=UTC" "$first LC_ALL=C.UTF-8" "$second TZ=Pacific/Kiritimati" "$second LC_ALL=C"; do
    grep -qx "${expected##* }" "${expected% *}/build.log" || fail "the build in ${expected% *} ran without ${expected##* }"
done
grep -q 'extracting roundtrip in /a/much/deeper/temporary/folder/roundtrip-build/roundtrip-' "$scratch/second/build.log" ||
    fail "the second build did not run in its deeper folder"

status=0
for package in "$first"/*.deb; do
    other=$second/$(basename "$package")
    [ -f "$other" ] || fail "the second build made no $(basename "$package")"
    if cmp -s "$package" "$other"; then
        echo "$(sha256sum "$package" | cut -c1-16)  $(basename "$package"): identical"
    else
        echo "$(basename "$package") differs between the two builds" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope "$package" "$other" >&2 || true
        fi
        status=1
    fi
done
[ "$status" -eq 0 ] || fail "the packages are not reproducible"
