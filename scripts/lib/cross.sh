# shellcheck shell=bash
# Its variables and functions come from setup.sh, which every script sources first, and it sets what the
# scripts that source it read:
# shellcheck disable=SC2034,SC2154
# Sourced by the scripts after setup.sh: prepares the builds for Debian's other architectures. Each needs
# Debian's cross compiler for it and, unless this machine runs its programs itself, qemu-user, installed
# on this machine, and a sysroot under build/sysroots/<architecture> holding that architecture's own
# libucl1, libucl-dev and libgtest-dev, downloaded with a private apt state so that the machine's package
# database never sees a foreign architecture.

# Debian name, GNU triplet, qemu's processor name, CMake's processor name, multiarch folder: one line each.
architecture_table=cmake/toolchains/architectures.txt

# Every architecture of the table that has a cross preset: all but amd64. Whether this Debian release has
# the library, a compiler and qemu for one is asked of the release itself when it is prepared.
release_architectures() {
    awk '!/^#/ && NF && $1 != "amd64" { printf "%s ", $1 }' "$architecture_table"
}

# The GNU triplet of an architecture, from the table; fails for one the table lacks.
triplet_of() {
    awk -v name="$1" '$1 == name { print $2; found = 1 } END { exit !found }' "$architecture_table"
}

# The packages an architecture's build and tests need on this machine: its cross compiler and, unless
# this machine runs its programs itself, qemu-user.
architecture_packages() {
    local triplet
    triplet=$(triplet_of "$1") || return
    printf '%s\n' "g++-$triplet"
    [ "$1" = i386 ] || echo qemu-user
}

# Where the private apt states live, whatever folder foreign_apt runs in.
foreign_apt_root=$project_root/build/sysroots/.apt

# Runs apt-get on a private state for one architecture's package lists, under build/sysroots/.apt.
foreign_apt() {
    local architecture=$1
    shift
    private_apt "$foreign_apt_root/$architecture" -o "APT::Architecture=$architecture" \
        -o "APT::Architectures::=$architecture" "$@"
}

# Downloads the architecture's packages named into the folder given, apt's lines going to the log given.
# Returns status_not_here when the release does not have one of them, with the reason printed and in
# skip_reason, and status_failed when a download failed, with the reason in step_failure.
download_packages() {
    local architecture=$1 folder=$2 log=$3 names
    shift 3
    names=$(printf '%s and ' "$@")
    names=${names% and }
    (cd "$folder" && foreign_apt "$architecture" download "$@") >>"$log" 2>&1 && return
    tail -n 3 "$log"
    # apt's words for a package the release does not have, as against a download that failed.
    if grep -qE "Unable to locate package|has no installation candidate|Can't select candidate version" "$log"; then
        skip "this Debian release has no $names for $architecture to download"
        return "$status_not_here"
    fi
    step_failed "downloading $names for $architecture failed (apt's last lines above; its log: $log)"
    return "$status_failed"
}

# Prepares one architecture's build: its sysroot filled from the release's own packages, then its compiler
# (and qemu, where needed) installed; for i386, which only a 64-bit x86 machine builds, also the i386
# packages that its programs load as they run natively here. A sysroot already made from the same
# packages is left as it is, so that builds using it while another script prepares it again see no
# change. Returns status_not_here when something it needs is not available, with the reason printed and
# in skip_reason, and status_failed when a step failed (a download, an install), with the reason printed
# and in step_failure.
prepare_architecture() {
    local architecture=$1 triplet sysroot download package made
    if ! triplet=$(triplet_of "$architecture"); then
        skip "$architecture is not in $architecture_table"
        return "$status_not_here"
    fi
    if [ "$architecture" = i386 ] && [ "$(dpkg --print-architecture)" != amd64 ]; then
        skip "this machine is $(dpkg --print-architecture), not 64-bit x86"
        return "$status_not_here"
    fi
    local log=build/sysroots/$architecture.log
    sysroot=build/sysroots/$architecture
    download=build/sysroots/.downloads/$architecture
    rm -rf "$download"
    mkdir -p "$download"
    if ! foreign_apt "$architecture" update >"$log" 2>&1; then
        tail -n 3 "$log"
        step_failed "apt could not read the package lists for $architecture (apt's last lines above; its log: $log)"
        return "$status_failed"
    fi
    # The library, and GoogleTest as Debian built it for the architecture, which its tests link.
    download_packages "$architecture" "$download" "$log" libucl1 libucl-dev || return
    download_packages "$architecture" "$download" "$log" libgtest-dev || return
    made=$(cd "$download" && echo *.deb)
    if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$made" ]; then
        # The libraries and headers only: the packages' documents are not needed to build.
        rm -rf "$sysroot.new" && mkdir -p "$sysroot.new"
        for package in "$download"/*.deb; do
            dpkg-deb --fsys-tarfile "$package" | tar -x -C "$sysroot.new" --exclude=./usr/share
        done
        printf '%s\n' "$made" >"$sysroot.new/.packages"
        rm -rf "$sysroot" && mv "$sysroot.new" "$sysroot"
    fi
    echo "Sysroot for $architecture: $made"

    local tools
    mapfile -t tools < <(architecture_packages "$architecture")
    install_or_say_why "${tools[@]}" || return
    [ "$architecture" != i386 ] || prepare_i386_run
}

# Installs Debian's i386 packages that the i386 build's programs load as they run natively here, and
# checks that this kernel runs them; returns as prepare_architecture does.
prepare_i386_run() {
    if [ -n "$(missing_packages "${i386_run_packages[@]}")" ]; then
        add_i386_architecture "for running the 32-bit x86 build"
    fi
    install_or_say_why "${i386_run_packages[@]}" || return

    local probe
    probe=$(mktemp -d)
    printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
    i686-linux-gnu-g++ "$probe/probe.cpp" -o "$probe/probe"
    if ! "$probe/probe" 2>/dev/null; then
        rm -rf "$probe"
        skip "this kernel cannot run 32-bit x86 programs"
        return "$status_not_here"
    fi
    rm -rf "$probe"
}
