# shellcheck shell=bash
# It reads what setup.sh, which loads it, defines, and sets what the scripts read:
# shellcheck disable=SC2034,SC2154
# Prepares the builds for Debian's other architectures: each one's cross compiler (and qemu-user) here, and
# its own libraries in build/sysroots/<architecture>, downloaded with a private apt state so that the
# machine's package database never sees a foreign architecture.

# What running the i386 build's programs natively adds (valgrind needs libc6-dbg); they are cross built, as
# Debian's multilib packages conflict with its cross compilers.
i386_run_packages=(libucl1:i386 libstdc++6:i386 libc6-dbg:i386)

# One line per architecture, its columns named in the table's header.
architecture_table=cmake/toolchains/architectures.txt

# Prints the architectures with a cross preset, all of the table's but amd64, whatever the release has.
release_architectures() {
    awk '!/^#/ && NF && $1 != "amd64" { printf "%s ", $1 }' "$architecture_table"
}

# Prints the GNU triplet of an architecture; fails for one the table lacks.
triplet_of() {
    awk -v name="$1" '$1 == name { print $2; found = 1 } END { exit !found }' "$architecture_table"
}

# Prints the packages an architecture needs on this machine: its cross compiler, and qemu-user unless i386.
architecture_packages() {
    local triplet
    triplet=$(triplet_of "$1") || return
    printf '%s\n' "g++-$triplet"
    [ "$1" = i386 ] || echo qemu-user
}

# Where the private apt states live, whatever folder foreign_apt runs in.
foreign_apt_root=$project_root/build/sysroots/.apt

# Runs apt-get for one architecture on its private state under build/sysroots/.apt.
foreign_apt() {
    local architecture=$1
    shift
    private_apt "$foreign_apt_root/$architecture" -o "APT::Architecture=$architecture" \
        -o "APT::Architectures::=$architecture" "$@"
}

# Downloads ARCHITECTURE's PACKAGES into FOLDER, logging to LOG; returns status_not_here when the release
# lacks one (reason printed, in skip_reason), status_failed when a download failed (in step_failure).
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

# Prepares one architecture's sysroot and tools, and for i386 its native runs; returns status_not_here when
# something is not available (reason printed, in skip_reason), status_failed when a download or install
# failed (printed, in step_failure). A sysroot made from the same packages is kept, so that builds using it
# see no change.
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
    # GoogleTest too, as its tests link the architecture's own.
    download_packages "$architecture" "$download" "$log" libucl1 libucl-dev || return
    download_packages "$architecture" "$download" "$log" libgtest-dev || return
    made=$(cd "$download" && echo *.deb)
    if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$made" ]; then
        # The packages' documents are not needed to build.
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
    install_packages "${tools[@]}" || return
    [ "$architecture" != i386 ] || prepare_i386_run
}

# Installs the i386 packages that the i386 build's programs load natively and checks that this kernel runs
# them; returns as prepare_architecture does.
prepare_i386_run() {
    if [ -n "$(missing_packages "${i386_run_packages[@]}")" ]; then
        add_i386_architecture "for running the 32-bit x86 build"
    fi
    install_packages "${i386_run_packages[@]}" || return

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
