#!/usr/bin/env bash
# Builds this machine's Debian packages and the source package, unsigned, with sbuild in unshare mode
# (installing it and adding the user's subordinate ids first); --all adds every cross architecture whose
# release has the library, and both Windows zips. Puts every artefact in build/packages, emptied first,
# with SHA256SUMS, and prints their paths.
# Usage: package.sh [--all]
# Exit status: 0 when everything asked for was built; 3 when a part cannot be built here (with a
# message saying which and why) and the rest was; 1 when a build failed; 2 when an argument is unknown.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
case "$*" in
    "") all=0 ;;
    --all) all=1 ;;
    *)
        echo "usage: $0 [--all]   (--all: every architecture and the Windows zips too)" >&2
        exit "$status_usage"
        ;;
esac
# The Debian packages' build dependencies go into sbuild's systems alone; the zips build here, with the
# program's tools.
if [ "$all" -eq 1 ]; then install_packages "${program_packages[@]}"; fi
ready=0
prepare_package_tools || ready=$?
if [ "$ready" -ne "$status_done" ]; then
    echo "Delivery failed: the Debian packages cannot be built: ${skip_reason:-${step_failure:-}}"
    exit "$ready"
fi
fail_with_one "Delivery failed: a build stopped (above); build/packages may hold a part of it, which a run again replaces"

# Writes SHA256SUMS for sha256sum -c over every file delivered but the logs, then prints the paths and summary.
deliver() {
    local files
    mapfile -t files < <(cd build/packages && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.log' -printf '%f\n' |
        LC_ALL=C sort)
    (cd build/packages && sha256sum -- "${files[@]}") >build/packages/SHA256SUMS
    find "$PWD/build/packages" -maxdepth 1 -type f | LC_ALL=C sort
    outcomes=()
    add_outcomes passed "${delivered[@]}"
    summarize "Delivery" "${outcomes[@]}" "${missing[@]}"
}

# With --all the Windows libraries build meanwhile, one after the other as they share the library's source;
# a zip's step below redoes a failed one to say why.
libraries=""
mkdir -p build
if [ "$all" -eq 1 ] && install_packages "${windows_build_packages[@]}" 2>/dev/null; then
    (for target in x64 x86; do build_windows_library "$target" || exit; done) >build/windows-libraries.log 2>&1 &
    libraries=$!
fi
trap stop_jobs EXIT

./scripts/debian-packages.sh build/packages
delivered=("the Debian packages for $(dpkg --print-architecture)")
missing=() not_here=0
[ "$all" -eq 1 ] || { deliver; exit "$status_done"; }
read -r -a others <<<"$(release_architectures)"
status=0
./scripts/cross-packages.sh build/packages "${others[@]}" || status=$?
[ "$status" -eq "$status_done" ] || [ "$status" -eq "$status_not_here" ] || false
# The other architectures by their outcomes, as cross-packages.sh gave them; one the release has no library
# for was not asked for, so only the others make the status 3.
[ "$status" -eq "$status_done" ] || not_here=1
declare -A architectures_of=()
order=()
results=()
if [ -f build/cross-packages/outcomes ]; then
    mapfile -t results <build/cross-packages/outcomes
else
    # It stopped before any build, saying why above.
    for architecture in "${others[@]}"; do results+=("$architecture|skipped: the cross builds cannot run here (above)"); done
fi
for result in "${results[@]}"; do
    architecture=${result%%|*} outcome=${result#*|}
    [ -n "${architectures_of[$outcome]:-}" ] || order+=("$outcome")
    architectures_of[$outcome]+=" $architecture"
done
for outcome in "${order[@]}"; do
    if [ "$outcome" = passed ]; then
        delivered=("the Debian packages for $(dpkg --print-architecture)${architectures_of[$outcome]}")
    else
        missing+=("the Debian packages for${architectures_of[$outcome]}|$outcome")
    fi
done
# Their lines when both were built; a failure is told once, by the step that tries again.
if [ -n "$libraries" ]; then
    if wait "$libraries"; then cat build/windows-libraries.log; fi
    libraries=""
fi
for target in x64 x86; do
    prepared=0
    { build_windows_library "$target" && install_packages "${windows_package_packages[@]}"; } || prepared=$?
    case $prepared in
        "$status_done")
            build_preset_quietly "windows-$target-release"
            pack_windows_zip "$target"
            delivered+=("the Windows $target zip")
            ;;
        "$status_not_here")
            missing+=("the Windows $target zip|skipped: $skip_reason")
            not_here=1
            ;;
        *)
            echo "Delivery failed: the Windows $target zip's set-up: $step_failure"
            exit "$status_failed"
            ;;
    esac
done

deliver
[ "$not_here" -eq 0 ] || exit "$status_not_here"
