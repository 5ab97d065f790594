#!/usr/bin/env bash
# Builds the Debian source package and the program's binary and debug-symbols packages with
# dpkg-buildpackage, unsigned, installing debhelper and the build dependencies that debian/control names
# first; then the same two packages for every other architecture of cmake/toolchains/architectures.txt
# (i386 among them) that this Debian release has the library for, cross-built and checked in a chroot
# (scripts/cross-packages.sh); then the 64-bit and 32-bit Windows programs, each as a zip, with the
# library's DLL built from Debian's source package, whose files go beside the zips. Puts every artefact
# under build/packages, with SHA256SUMS holding each one's SHA-256 sum, and prints their paths.
# Exit status: 0 when everything was built; 3 when a part cannot be built here (a line says which and
# why) and the rest was; 1 when a build failed.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
fail_with_one "Delivery failed: a build stopped (above); build/packages may hold a part of it"

# The parts named, as one list.
list() {
    local out="" part
    for part in "$@"; do out+="${out:+, }$part"; done
    printf '%s' "$out"
}
mapfile -t build_depends < <(build_dependencies)
install_packages "${package_packages[@]}" "${build_depends[@]}"

./scripts/debian-packages.sh build/packages
delivered=("the Debian packages for $(dpkg --print-architecture)")
missing=()
mapfile -t others < <(awk '!/^#/ && NF { print $1 }' cmake/toolchains/architectures.txt)
status=0
./scripts/cross-packages.sh build/packages "${others[@]}" | tee build/cross-packages.log || status=$?
# The closing line of cross-packages.sh, when it got to one, names what it built and what it could not.
closing=$(grep '^Cross-built, reproducible and checked: ' build/cross-packages.log || true)
built=$(sed -n 's/^Cross-built, reproducible and checked: \([^;]*\).*/\1/p' <<<"$closing")
lacking=$(sed -n 's/.*; no library in this release for: \([^;]*\).*/\1/p' <<<"$closing")
unavailable=$(sed -n 's/.*; cannot be built here: //p' <<<"$closing")
case $status in
    0 | 3)
        [ "$built" = none ] || delivered[0]+="${built:+ $built}"
        delivered[0]+="${lacking:+ (this release has no library for $lacking)}"
        if [ -n "$unavailable" ]; then
            missing+=("the Debian packages for $unavailable")
        elif [ -z "$closing" ]; then
            missing+=("the Debian packages for the other architectures")
        fi
        ;;
    *) false ;;
esac
for target in x64 x86; do
    readied=0
    { build_windows_library "$target" && install_or_say_why "${windows_package_packages[@]}"; } || readied=$?
    case $readied in
        0)
            build_preset "windows-$target-release" >/dev/null
            pack_windows_zip "$target"
            delivered+=("the Windows $target zip")
            ;;
        2)
            echo "Delivery failed: the Windows $target zip's set-up: $step_failure"
            exit 1
            ;;
        *)
            echo "No Windows $target zip: $skip_reason"
            missing+=("the Windows $target zip")
            ;;
    esac
done

# Every file delivered, with its SHA-256 sum, so that a download can be checked: sha256sum -c SHA256SUMS.
mapfile -t files < <(cd build/packages && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.log' -printf '%f\n' |
    LC_ALL=C sort)
(cd build/packages && sha256sum -- "${files[@]}") >build/packages/SHA256SUMS
find "$PWD/build/packages" -maxdepth 1 -type f | LC_ALL=C sort
if [ "${#missing[@]}" -eq 0 ]; then
    echo "Delivered everything: $(list "${delivered[@]}")"
    exit 0
fi
echo "Delivered in part: $(list "${delivered[@]}"); not built here: $(list "${missing[@]}")"
exit 3
