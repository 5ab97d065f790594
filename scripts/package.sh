#!/usr/bin/env bash
# Builds the Debian source package and the program's binary and debug-symbols packages with sbuild in
# unshare mode, unsigned, installing sbuild and mmdebstrap and adding the user's subordinate ids first
# (scripts/debian-tools.sh); then the same two packages for every other architecture of cmake/toolchains/architectures.txt
# (i386 among them) that this Debian release has the library for, cross-built by sbuild and checked
# (scripts/cross-packages.sh); then the 64-bit and 32-bit Windows programs, each as a zip, with the
# library's DLL built from Debian's source package, whose files go beside the zips. Puts every artefact
# under build/packages, with SHA256SUMS holding each one's SHA-256 sum, and prints their paths.
# Exit status: 0 when everything was built; 3 when a part cannot be built here (a line says which and
# why) and the rest was; 1 when a build failed.
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# shellcheck source=windows.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
# shellcheck source=debian-tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/debian-tools.sh"
ready=0
ready_package_tools || ready=$?
if [ "$ready" -ne "$status_done" ]; then
    echo "Delivery failed: the Debian packages cannot be built: ${skip_reason:-${step_failure:-}}"
    exit "$ready"
fi
fail_with_one "Delivery failed: a build stopped (above); build/packages may hold a part of it"

./scripts/debian-packages.sh build/packages
delivered=("the Debian packages for $(dpkg --print-architecture)")
missing=()
mapfile -t others < <(awk '!/^#/ && NF { print $1 }' cmake/toolchains/architectures.txt)
status=0
./scripts/cross-packages.sh build/packages "${others[@]}" || status=$?
[ "$status" -eq "$status_done" ] || [ "$status" -eq "$status_not_here" ] || false
# What cross-packages.sh made of each architecture, when it got that far.
built=() lacking=() unavailable=()
while read -r architecture outcome; do
    case $outcome in
        built) built+=("$architecture") ;;
        no-library) lacking+=("$architecture") ;;
        *) unavailable+=("$architecture") ;;
    esac
done < <(cat build/cross-packages/results 2>/dev/null)
delivered[0]+="${built[*]:+ ${built[*]}}${lacking[*]:+ (this release has no library for ${lacking[*]})}"
if [ "${#unavailable[@]}" -gt 0 ]; then
    missing+=("the Debian packages for ${unavailable[*]}")
elif [ ! -f build/cross-packages/results ]; then
    missing+=("the Debian packages for the other architectures")
fi
for target in x64 x86; do
    readied=0
    { build_windows_library "$target" && install_or_say_why "${windows_package_packages[@]}"; } || readied=$?
    case $readied in
        "$status_done")
            build_preset_quietly "windows-$target-release"
            pack_windows_zip "$target"
            delivered+=("the Windows $target zip")
            ;;
        "$status_not_here")
            echo "No Windows $target zip: $skip_reason"
            missing+=("the Windows $target zip")
            ;;
        *)
            echo "Delivery failed: the Windows $target zip's set-up: $step_failure"
            exit "$status_failed"
            ;;
    esac
done

# Every file delivered, with its SHA-256 sum, so that a download can be checked: sha256sum -c SHA256SUMS.
mapfile -t files < <(cd build/packages && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.log' -printf '%f\n' |
    LC_ALL=C sort)
(cd build/packages && sha256sum -- "${files[@]}") >build/packages/SHA256SUMS
find "$PWD/build/packages" -maxdepth 1 -type f | LC_ALL=C sort
outcomes=()
add_outcomes delivered "${delivered[@]}"
add_outcomes "not built here" "${missing[@]}"
summarize "Delivery" "${outcomes[@]}"
[ "${#missing[@]}" -eq 0 ] || exit "$status_not_here"
