#!/usr/bin/env bash
# Cross-builds the program's Debian packages from OUT_DIR's source package (scripts/debian-packages.sh) as
# Debian's cross-build QA does, with sbuild in unshare mode so that this machine gains no foreign architecture
# or build dependency. Each is built twice, the second time in another folder, time zone and locale, must come
# out byte for byte the same and pass tests/checks/CrossPackageTest.sh under qemu-user, and then joins OUT_DIR.
# Exit status: 0 when every architecture named was built and checked, or skipped with a message saying
# that the release has no library for it; 3 when sbuild cannot run here, or apt cannot install what an
# architecture's build needs or fetch its run-time libraries from this machine's archive (with a
# message saying why), the others built; 1 on a failure. Each architecture's outcome, as its closing line
# gives it, is also left in build/cross-packages/outcomes.
# Usage: cross-packages.sh OUT_DIR ARCHITECTURE...
out=$(cd "$1" && pwd)
shift
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
work=$PWD/build/cross-packages
# A run that stops before its builds leaves no outcomes, not an earlier run's.
rm -f "$work/outcomes"
# The checks run qemu-user, lintian and readelf (binutils) on this machine.
prepare_package_tools && install_packages qemu-user lintian binutils || exit
version=$(dpkg-parsechangelog --show-field Version)
native=$out/roundtrip_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$out/roundtrip_$version.dsc" ] || [ ! -f "$native" ]; then
    echo "$out holds no source package and program package of version $version: run scripts/debian-packages.sh first"
    exit "$status_failed"
fi
base_tarball >/dev/null || exit

mkdir -p "$work"
rm -f "$work"/*.log
# Half as many builds at once as processors, rounded up, as much of one waits on the archive or the disk; two at
# least, and eight at most (a release's first builds) or both builds of each architecture named, as each unpacks
# a whole system; every first build starts before the second ones, so that those find their tarballs made.
at_once=$((($(nproc) + 1) / 2))
[ "$at_once" -ge 2 ] || at_once=2
[ "$at_once" -le 8 ] || at_once=8
[ "$at_once" -le $((2 * $#)) ] || at_once=$((2 * $#))
# sbuild's folders, on a path without the spaces that a clone's folder may hold.
scratch=$(mktemp -d)
make_sbuild_trees_folder "$at_once"
# Builds and checks still running end before their folders go, whatever stops the script.
trap 'stop_jobs; remove_build_folders "$scratch" "$ROUNDTRIP_SBUILD_TREES"' EXIT
cp "$out/roundtrip_$version.dsc" "$out/roundtrip_$version.tar.xz" "$scratch/"
# The machine's own program's report, which every architecture's must equal.
dpkg-deb --extract "$native" "$scratch/native"
bash -c 'source tests/checks/common.sh && masked_report "$1"' report "$scratch/native/usr/bin/roundtrip" >"$scratch/reference"

# Fills build/cross-packages/ARCHITECTURE-root with the run-time libraries qemu-user loads the program with;
# returns status_not_here with ARCHITECTURE-root.reason holding "no-library" when the release has no libucl1
# for it or else apt's line for a file this machine's archive lacks, status_failed on another apt failure.
# /lib and /lib64 are merged into /usr, as the program names its loader by the old path and qemu-user looks on
# this machine for a folder the root lacks; absolute links (ppc64el's /lib64/ld64.so.2) are pointed into the
# root, where qemu-user follows them.
runtime_root() {
    local architecture=$1 root=$work/$1-root download=$work/.downloads/$1 log=$work/$1-root.log package folder
    rm -rf "$download" "$root" "$root.reason" && mkdir -p "$download" "$root"
    if ! foreign_apt "$architecture" update >"$log" 2>&1 ||
        ! (cd "$download" && foreign_apt "$architecture" download libc6 libstdc++6 libgcc-s1 libucl1) >>"$log" 2>&1; then
        if grep -qE "Unable to locate package|has no installation candidate|Can't select candidate version" "$log"; then
            echo no-library >"$root.reason"
            return "$status_not_here"
        fi
        if grep -q '^E: Failed to fetch .* 404 ' "$log"; then
            grep -m 1 '^E: Failed to fetch' "$log" | cut -c4- >"$root.reason"
            return "$status_not_here"
        fi
        tail -n 3 "$log"
        return "$status_failed"
    fi
    for package in "$download"/*.deb; do dpkg-deb --extract "$package" "$root"; done
    for folder in lib lib64; do
        mkdir -p "$root/usr/$folder"
        if [ -d "$root/$folder" ] && [ ! -L "$root/$folder" ]; then
            cp -a "$root/$folder/." "$root/usr/$folder/" && rm -rf "${root:?}/$folder"
        fi
        [ -L "$root/$folder" ] || ln -s "usr/$folder" "$root/$folder"
    done
    find "$root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
        ln -sfn "$root$(readlink "$link")" "$link"
    done
}

# Builds ARCHITECTURE's packages into its WHICH results folder with sbuild's further OPTIONS, returning
# sbuild's status and leaving skip_reason beside the results; it prints nothing, as it runs beside the others.
cross_build() {
    local architecture=$1 which=$2 results status=0
    shift 2
    exit_on_signals
    results=$scratch/$architecture/$which
    mkdir -p "$results"
    sbuild_package "$scratch/roundtrip_$version.dsc" "$results" --host="$architecture" --profiles=cross,nocheck \
        "$@" >/dev/null 2>&1 || status=$?
    cp "$results/build.log" "$work/$architecture-$which.log"
    printf '%s\n' "$skip_reason" >"$results/reason"
    return "$status"
}

built=() skipped=() candidates=()
# The architectures this machine cannot build, each with its reason.
unavailable=()
declare -A unavailable_reason=()
# The run-time roots all at once, as each waits mostly on the archive.
declare -A root_maker=()
for architecture in "$@"; do
    runtime_root "$architecture" &
    root_maker[$architecture]=$!
done
for architecture in "$@"; do
    status=0
    wait "${root_maker[$architecture]}" || status=$?
    case $status in
        "$status_done") candidates+=("$architecture") ;;
        "$status_not_here")
            reason=$(cat "$work/$architecture-root.reason")
            if [ "$reason" = no-library ]; then
                echo "No package for $architecture: this Debian release has no libucl1 for $architecture"
                skipped+=("$architecture")
            else
                unavailable_reason[$architecture]="apt cannot fetch its run-time libraries from this machine's archive: $reason"
                echo "No package for $architecture: ${unavailable_reason[$architecture]}"
                unavailable+=("$architecture")
            fi
            ;;
        *)
            echo "Cross build for $architecture failed: downloading its run-time libraries (its log: $work/$architecture-root.log)"
            exit "$status_failed"
            ;;
    esac
done

declare -A build_status=()
declare -A running=()
for which in first second; do
    for architecture in "${candidates[@]}"; do
        while [ "${#running[@]}" -ge "$at_once" ]; do
            status=0
            wait -n -p finished "${!running[@]}" || status=$?
            build_status[${running[$finished]}]=$status
            unset "running[$finished]"
        done
        if [ "$which" = first ]; then
            ROUNDTRIP_BUILD_TZ=UTC ROUNDTRIP_BUILD_LOCALE=C cross_build "$architecture" first --jobs=2 &
        else
            ROUNDTRIP_BUILD_TZ=Pacific/Kiritimati ROUNDTRIP_BUILD_LOCALE=C.UTF-8 cross_build "$architecture" second \
                --jobs=1 --build-path=/a/deeper/second-folder &
        fi
        running[$!]=$architecture-$which
    done
done
for pid in "${!running[@]}"; do
    status=0
    wait "$pid" || status=$?
    build_status[${running[$pid]}]=$status
done

# Prints why ARCHITECTURE failed, after the end of its LOG when given, and exits status_failed.
failed() {
    [ -z "${3:-}" ] || tail -n 30 "$3"
    echo "Cross build for $1 failed: $2${3:+ (the whole log is $3)}"
    exit "$status_failed"
}
# Each architecture's two builds must be the same bytes.
compared=()
for architecture in "${candidates[@]}"; do
    for which in first second; do
        status=${build_status[$architecture-$which]}
        if [ "$status" -eq "$status_not_here" ]; then
            unavailable_reason[$architecture]=$(cat "$scratch/$architecture/$which/reason")
            echo "No package for $architecture: ${unavailable_reason[$architecture]}"
            unavailable+=("$architecture")
            continue 2
        fi
        [ "$status" -eq 0 ] || failed "$architecture" "the $which build" "$work/$architecture-$which.log"
    done
    first=$scratch/$architecture/first second=$scratch/$architecture/second
    for name in "roundtrip_${version}_$architecture.deb" "roundtrip-dbgsym_${version}_$architecture.deb"; do
        cmp -s "$first/$name" "$second/$name" || failed "$architecture" "$name differs between the two builds"
    done
    rm -f "$first/build.log" "$first/reason"
    compared+=("$architecture")
done
# The checks run all at once, each one's lines printed in the order of the architectures named.
declare -A checker=()
for architecture in "${compared[@]}"; do
    qemu=$(awk -v name="$architecture" '$1 == name { print "qemu-" $3 }' "$architecture_table")
    tests/checks/CrossPackageTest.sh "$scratch/$architecture/first" "$architecture" "$version" "$qemu" \
        "$work/$architecture-root" "$scratch/reference" >"$scratch/$architecture/check.log" 2>&1 &
    checker[$architecture]=$!
done
for architecture in "${compared[@]}"; do
    status=0
    wait "${checker[$architecture]}" || status=$?
    cat "$scratch/$architecture/check.log"
    [ "$status" -eq 0 ] || failed "$architecture" "its packages' check (above)"
    cp "$scratch/$architecture/first"/* "$out/"
    built+=("$architecture")
    echo "Cross-built, reproducible and checked: $architecture"
done
outcomes=()
add_outcomes passed "${built[@]}"
add_outcomes "skipped: no libucl1 in this Debian release" "${skipped[@]}"
for architecture in "${unavailable[@]}"; do
    add_outcomes "skipped: ${unavailable_reason[$architecture]}" "$architecture"
done
# Each architecture's outcome, one "ARCHITECTURE|OUTCOME" a line, for package.sh's closing line.
printf '%s\n' "${outcomes[@]}" >"$work/outcomes"
summarize "Cross packages" "${outcomes[@]}"
[ "${#unavailable[@]}" -eq 0 ] || exit "$status_not_here"
