# Sourced by the other scripts: moves to the project's root and installs the Debian packages that
# building the program needs when any is missing; each script then installs what else it needs. Safe to
# run again: it installs nothing that is already there, and it waits for a busy package manager.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What configuring, building and running the program need beyond Debian's base toolchain: every script
# installs these, and the run script nothing else.
program_packages=(g++ cmake make libucl-dev)
# What building the Debian packages adds: dpkg-shlibdeps, and file, through which CPack finds binaries.
package_packages=(dpkg-dev file)
# What the test suite adds: GoogleTest, the binary tools and valgrind its checks use, the packaging
# tools, lintian, and the manual page's linters.
test_packages=(libgtest-dev binutils valgrind "${package_packages[@]}" lintian groff-base mandoc man-db)
# What the sanitizer, fuzzing and static-analysis checks add: the unversioned names, which stand for the
# release's default LLVM on Debian 12 and 13 alike.
analysis_packages=(clang libclang-rt-dev clang-tidy clang-format cppcheck libbenchmark-dev)
# What the 32-bit x86 build adds, from Debian's multiarch i386 archive.
x86_32_packages=(g++-multilib libucl-dev:i386 libgtest-dev:i386 libc6-dbg:i386)

# How long the scripts wait for another package manager (unattended upgrades, say) to let go of its lock.
package_lock_seconds=600

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "This step needs root, and sudo is not here: $*" >&2
        exit 1
    fi
}

# Prints each named package that is not installed. A name without an architecture means the machine's own
# (or an architecture-independent one), so an i386 copy of a library does not count for the 64-bit build.
missing_packages() {
    local package native
    native=$(dpkg --print-architecture)
    for package in "$@"; do
        if [[ "$package" == *:* ]]; then
            [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] && continue
        else
            dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$package" 2>/dev/null |
                grep -Eqx "($native|all) installed" && continue
        fi
        printf '%s\n' "$package"
    done
}

# Prints the first of dpkg's and apt's lock files that a process holds, as /proc/locks shows it (by
# device and inode); fails when none is held.
held_package_lock() {
    local lock id
    for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
        [ -e "$lock" ] || continue
        id=$(stat -L -c '%Hd %Ld %i' "$lock" | { read -r major minor inode; printf '%02x:%02x:%d' "$major" "$minor" "$inode"; })
        if grep -q " $id " /proc/locks 2>/dev/null; then
            printf '%s\n' "$lock"
            return 0
        fi
    done
    return 1
}

# Waits, saying so, while another package manager holds a lock, for package_lock_seconds at most; then
# the package command runs and, if the lock is still held, stops with apt's own message.
wait_for_package_manager() {
    local waited=0 lock
    while lock=$(held_package_lock); do
        if [ "$waited" -eq 0 ]; then
            echo "Waiting for another package manager to finish: $lock is held (for up to $package_lock_seconds s)"
        fi
        if [ "$waited" -ge "$package_lock_seconds" ]; then
            echo "$lock is still held after $package_lock_seconds s"
            return 0
        fi
        sleep 2
        waited=$((waited + 2))
    done
    [ "$waited" -eq 0 ] || echo "The package manager is free after $waited s"
}

# Runs apt-get as root once no other package manager holds a lock, asking it to wait a little too for
# one that takes the lock in between.
apt_get() {
    wait_for_package_manager
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@"
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    apt_get update -q
    apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# Says why a suite is skipped, and keeps the reason in skip_reason for a summary.
skip_reason=""
skip() {
    skip_reason=$1
    echo "Skipping: $1"
}

# Readies the 32-bit x86 build; returns 1 when this machine cannot run 32-bit x86 programs, with the
# reason printed and in skip_reason.
prepare_x86_32() {
    local architecture
    architecture=$(dpkg --print-architecture)
    if [ "$architecture" != amd64 ]; then
        skip "this machine is $architecture, not 64-bit x86"
        return 1
    fi
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding Debian's i386 architecture for the 32-bit x86 build"
        wait_for_package_manager
        as_root dpkg --add-architecture i386
    fi
    install_packages "${x86_32_packages[@]}"

    local probe
    probe=$(mktemp -d)
    printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
    g++ -m32 "$probe/probe.cpp" -o "$probe/probe"
    if ! "$probe/probe" 2>/dev/null; then
        rm -rf "$probe"
        skip "this kernel cannot run 32-bit x86 programs"
        return 1
    fi
    rm -rf "$probe"
}

# Configures and builds one preset; arguments after its name go to the configure step.
build_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" "$@" && cmake --build --preset "$preset" --parallel "$jobs"
}

install_packages "${program_packages[@]}"

# One job per processor for builds and tests.
jobs=$(nproc 2>/dev/null || echo 2)
