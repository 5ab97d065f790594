# Sourced by the test script after setup.sh: readies the builds for Debian's other architectures. Each
# needs Debian's cross compiler for it and qemu-user, installed on this machine, and a sysroot under
# build/sysroots/<architecture> holding that architecture's own libucl1 and libucl-dev, downloaded with
# a private apt state so that the machine's package database never sees a foreign architecture.

# Debian name, GNU triplet, qemu's processor name, CMake's processor name: one line each.
architecture_table=cmake/toolchains/architectures.txt

# The architectures the host's Debian release ships the library for: Debian 13 has dropped the two MIPS
# ones and added riscv64.
release_architectures() {
    local codename
    codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    case "$codename" in
        bookworm) echo arm64 armhf armel ppc64el s390x mips64el mipsel ;;
        *) echo arm64 armhf armel ppc64el s390x riscv64 ;;
    esac
}

# The GNU triplet of an architecture, from the table; fails for one the table lacks.
triplet_of() {
    awk -v name="$1" '$1 == name { print $2; found = 1 } END { exit !found }' "$architecture_table"
}

# Where the private apt states live, whatever folder foreign_apt runs in.
foreign_apt_root=$PWD/build/sysroots/.apt

# Runs apt-get on a private state for one architecture's package lists, under build/sysroots/.apt.
foreign_apt() {
    local architecture=$1 state=$foreign_apt_root/$1
    shift
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    local options=(-o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache" -o Dir::State::Status=/dev/null
        -o "APT::Architecture=$architecture" -o "APT::Architectures::=$architecture")
    # As root apt would hand downloads to its own user, who cannot write into the build tree.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    apt-get "${options[@]}" -q "$@"
}

# Readies one architecture's build: its compiler and qemu installed, its sysroot filled afresh from
# Debian's packages. Returns 1 when something it needs cannot be had, with the reason printed and in
# skip_reason.
prepare_architecture() {
    local architecture=$1 triplet sysroot download package
    if ! triplet=$(triplet_of "$architecture"); then
        skip "$architecture is not in $architecture_table"
        return 1
    fi
    local log=build/sysroots/$architecture.log
    mkdir -p build/sysroots
    if ! (install_packages qemu-user googletest "g++-$triplet") >"$log" 2>&1; then
        tail -n 3 "$log"
        skip "its cross compiler g++-$triplet or qemu-user cannot be installed"
        return 1
    fi
    sysroot=build/sysroots/$architecture
    download=build/sysroots/.downloads/$architecture
    rm -rf "$sysroot" "$download"
    mkdir -p "$sysroot" "$download"
    if ! foreign_apt "$architecture" update >>"$log" 2>&1 ||
        ! (cd "$download" && foreign_apt "$architecture" download libucl1 libucl-dev) >>"$log" 2>&1; then
        tail -n 3 "$log"
        skip "Debian's libucl1 and libucl-dev for $architecture cannot be downloaded"
        return 1
    fi
    # The libraries and headers only: the packages' documents are not needed to build.
    for package in "$download"/*.deb; do
        dpkg-deb --fsys-tarfile "$package" | tar -x -C "$sysroot" --exclude=./usr/share
    done
    echo "Sysroot for $architecture:" "$(cd "$download" && echo *.deb)"
}
