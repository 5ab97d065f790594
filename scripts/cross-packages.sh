#!/usr/bin/env bash
# Cross-builds the program's Debian packages for other architectures as Debian's build daemons and its
# cross-build QA do (dpkg-buildpackage --host-arch ARCHITECTURE -Pcross,nocheck), in a throwaway chroot
# of this machine's release, so that this machine gains no foreign architecture and no package. Each is
# built twice, the second in another folder, time zone, locale and umask and with one job, every
# architecture's builds side by side, and must come out byte for byte the same; then tests/checks/CrossPackageTest.sh checks it there and it joins OUT_DIR. Takes the
# source package and the machine's own program package from OUT_DIR (scripts/debian-packages.sh).
# Exit status: 0 when every architecture named was built and checked, or skipped on a line saying that
# the release has no library for it; 3 when no chroot can be made here, or apt cannot install what an
# architecture's build needs from this machine's archive (a line says why), the others built; 1 on a
# failure.
# Usage: cross-packages.sh OUT_DIR ARCHITECTURE...
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# shellcheck source=chroot.sh
source "$(dirname "${BASH_SOURCE[0]}")/chroot.sh"
# shellcheck source=cross.sh
source "$(dirname "${BASH_SOURCE[0]}")/cross.sh"
out=$(cd "$1" && pwd)
shift
version=$(dpkg-parsechangelog --show-field Version)
source_package=$out/roundtrip_$version.dsc
native=$out/roundtrip_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$source_package" ] || [ ! -f "$native" ]; then
    echo "$out holds no source package and program package of version $version: run scripts/debian-packages.sh first"
    exit "$status_failed"
fi
can_make_chroots || exit

work=$PWD/build/cross-packages
mkdir -p "$work"
rm -f "$work/results"
builder=$(scratch_folder cross)
trap 'close_chroot "$builder"' EXIT
open_chroot "$builder"
# The release's own suite alone, as its build daemons have it: Debian's security archive does not carry
# every architecture (armel, for one), and another architecture's C library must be the very version of
# the chroot's own.
find "$builder/etc/apt/sources.list.d" -mindepth 1 -delete
echo "deb $(archive_mirror) $(release_codename) main" >"$builder/etc/apt/sources.list"
log=$work/build.log
: >"$log"
# Runs a command in the chroot, its output going to the log.
step() { in_chroot "$builder" "$@" >>"$log" 2>&1; }
apt_in_chroot() { step apt-get -q -y --no-install-recommends "$@"; }
# Cross-builds the binary packages of the unpacked source in the folder given, for $architecture, with
# the umask and then the environment given, its output going to the log given; dpkg-buildpackage reads
# the profile, debhelper and debian/rules also the build option.
cross_build() {
    local folder=$1 mask=$2 build_log=$3
    shift 3
    in_chroot "$builder" env "$@" sh -c "umask $mask && cd '$folder' && dpkg-buildpackage --host-arch '$architecture' -Pcross,nocheck -B --no-sign" \
        >"$build_log" 2>&1
}
# Stops with the end of the log that tells why (the build's own log, or the whole one).
failed() {
    tail -n 30 "${3:-$log}"
    echo "Cross build for $1 failed: $2 (the whole log is ${3:-$log})"
    exit "$status_failed"
}

mkdir -p "$builder/srv/build"
cp "$source_package" "$out/roundtrip_$version.tar.xz" "$builder/srv/build/"
cp -r tests/checks "$builder/srv/build/checks"
# The machine's own program's report, which every architecture's must equal.
dpkg-deb --extract "$native" "$builder/srv/build/native"
bash -c 'source tests/checks/common.sh && masked_report "$1"' report "$builder/srv/build/native/usr/bin/roundtrip" \
    >"$builder/srv/build/reference"
step apt-get -q update || failed "the chroot" "apt-get update"
apt_in_chroot install dpkg-dev debhelper build-essential lintian qemu-user || failed "the chroot" "installing the build tools"
# Each architecture builds from two copies of the source of its own, so that the builds can run side by
# side; the second's folder is deeper and named otherwise, which the packages must not show.
first_folder() { echo "/srv/build/$1/first/roundtrip-$version"; }
second_folder() { echo "/srv/build/$1/a/deeper/second-folder/roundtrip-$version"; }

# First what the architectures' builds need. Each one the release has the library for is added, and what
# they all need is installed in one go, as every install runs dpkg's triggers; where apt cannot give it
# all, each architecture's is installed on its own, so that the one that the archive cannot give is named.
built=() skipped=() unavailable=() ready=() candidates=() wanted=()
for architecture in "$@"; do
    for folder in "$(first_folder "$architecture")" "$(second_folder "$architecture")"; do
        mkdir -p "$builder$(dirname "$folder")"
        step dpkg-source --no-check -x "/srv/build/roundtrip_$version.dsc" "$folder" || failed "the chroot" "unpacking the source"
    done
    step dpkg --add-architecture "$architecture"
done
step apt-get -q update || failed "the chroot" "apt-get update"
for architecture in "$@"; do
    if ! step apt-cache show "libucl-dev:$architecture"; then
        echo "No package for $architecture: this Debian release has no libucl-dev for $architecture"
        skipped+=("$architecture")
        step dpkg --remove-architecture "$architecture" || true
        continue
    fi
    candidates+=("$architecture")
    wanted+=("crossbuild-essential-$architecture" "libucl-dev:$architecture")
done
together=0
if [ "${#wanted[@]}" -gt 0 ] && apt_in_chroot install "${wanted[@]}"; then
    together=1
fi
for architecture in "${candidates[@]}"; do
    echo "Readying the cross build for $architecture"
    if [ "$together" -eq 1 ] &&
        step sh -c "cd '$(first_folder "$architecture")' && dpkg-checkbuilddeps -a '$architecture' -Pcross,nocheck"; then
        ready+=("$architecture")
        continue
    fi
    # apt installs nothing until it has every package, so one that the archive cannot give leaves the
    # chroot as it was, and the architecture is one this machine cannot build for.
    mark=$(wc -l <"$log")
    if ! apt_in_chroot install "crossbuild-essential-$architecture" ||
        ! apt_in_chroot build-dep -a "$architecture" -Pcross,nocheck "$(first_folder "$architecture")"; then
        echo "No package for $architecture: apt cannot install its cross compilers and build dependencies from this" \
            "machine's archive: $(tail -n +"$((mark + 1))" "$log" | grep '^E: ' | head -n 1 | cut -c4-)"
        unavailable+=("$architecture")
        continue
    fi
    ready+=("$architecture")
done

# Then every build at once, two for each architecture: the first with two jobs, the second with one, in
# another time zone, locale and umask.
pids=()
for architecture in "${ready[@]}"; do
    cross_build "$(first_folder "$architecture")" 0022 "$work/$architecture-first.log" TZ=UTC LC_ALL=C \
        "DEB_BUILD_OPTIONS=nocheck parallel=2" &
    pids+=("$!")
    cross_build "$(second_folder "$architecture")" 0002 "$work/$architecture-second.log" TZ=Pacific/Kiritimati \
        LC_ALL=C.UTF-8 "DEB_BUILD_OPTIONS=nocheck parallel=1" &
    pids+=("$!")
done
builds=()
for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    builds+=("$status")
done

# Last, one after another again, each architecture's two builds compared, and its packages checked with
# the program's run-time packages installed.
for index in "${!ready[@]}"; do
    architecture=${ready[$index]}
    first=$(first_folder "$architecture") second=$(second_folder "$architecture")
    [ "${builds[$((2 * index))]}" -eq 0 ] || failed "$architecture" "the first build" "$work/$architecture-first.log"
    [ "${builds[$((2 * index + 1))]}" -eq 0 ] || failed "$architecture" "the second build" "$work/$architecture-second.log"
    names=("roundtrip_${version}_$architecture.deb" "roundtrip-dbgsym_${version}_$architecture.deb"
        "roundtrip_${version}_$architecture.changes" "roundtrip_${version}_$architecture.buildinfo")
    for name in "${names[@]:0:2}"; do
        cmp -s "$builder$(dirname "$first")/$name" "$builder$(dirname "$second")/$name" ||
            failed "$architecture" "$name differs between the two builds"
    done
    # The packages alone in a folder of their own, for the check.
    result=/srv/build/packages-$architecture
    mkdir -p "$builder$result"
    (cd "$builder$(dirname "$first")" && cp "${names[@]}" "$builder$result/")
    apt_in_chroot install "$result/roundtrip_${version}_$architecture.deb" || failed "$architecture" "installing its package"
    qemu=$(awk -v name="$architecture" '$1 == name { print "qemu-" $3 }' "$architecture_table")
    in_chroot "$builder" /srv/build/checks/CrossPackageTest.sh "$result" "$architecture" "$version" "$qemu" /srv/build/reference ||
        failed "$architecture" "its packages' check (above)"
    cp "$builder$result"/* "$out/"
    built+=("$architecture")
    echo "Cross-built, reproducible and checked: $architecture"
done
# What each architecture came to, one per line, for scripts/package.sh.
{
    printf '%s built\n' "${built[@]}"
    printf '%s no-library\n' "${skipped[@]}"
    printf '%s not-here\n' "${unavailable[@]}"
} | { grep -v '^ ' || true; } >"$work/results"
outcomes=()
add_outcomes "built, reproducible and checked" "${built[@]}"
add_outcomes "skipped: no library in this release" "${skipped[@]}"
add_outcomes "cannot be built here" "${unavailable[@]}"
summarize "Cross packages" "${outcomes[@]}"
[ "${#unavailable[@]}" -eq 0 ] || exit "$status_not_here"
