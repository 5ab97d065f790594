# Sourced by the other scripts: moves to the project's root and installs the Debian packages the build
# needs when any is missing. Safe to run again: it installs nothing that is already there.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What a build and the test suite need beyond Debian's base toolchain.
required_packages=(g++ cmake make libucl-dev libgtest-dev binutils dpkg-dev file groff-base mandoc man-db valgrind)
# What the sanitizer, fuzzing and static-analysis checks add.
analysis_packages=(clang libclang-rt-14-dev clang-tidy clang-format cppcheck libbenchmark-dev)
# What the 32-bit x86 build adds, from Debian's multiarch i386 archive.
x86_32_packages=(g++-multilib libucl-dev:i386 libgtest-dev:i386 libc6-dbg:i386)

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

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Readies the 32-bit x86 build; prints why and returns 1 when this machine cannot run 32-bit x86 programs.
prepare_x86_32() {
    local architecture
    architecture=$(dpkg --print-architecture)
    if [ "$architecture" != amd64 ]; then
        echo "Skipping the 32-bit x86 suite: this machine is $architecture, not 64-bit x86."
        return 1
    fi
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding Debian's i386 architecture for the 32-bit x86 build"
        as_root dpkg --add-architecture i386
    fi
    install_packages "${x86_32_packages[@]}"

    local probe
    probe=$(mktemp -d)
    printf 'int main() { return 0; }\n' >"$probe/probe.cpp"
    g++ -m32 "$probe/probe.cpp" -o "$probe/probe"
    if ! "$probe/probe" 2>/dev/null; then
        rm -rf "$probe"
        echo "Skipping the 32-bit x86 suite: this kernel cannot run 32-bit x86 programs."
        return 1
    fi
    rm -rf "$probe"
}

# Configures and builds one preset; arguments after its name go to the configure step.
build_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" --parallel "$jobs"
}

install_packages "${required_packages[@]}"

# One job per processor for builds and tests.
jobs=$(nproc 2>/dev/null || echo 2)
