# Sourced by the other scripts: moves to the project's root and installs the Debian packages the build
# needs when any is missing. Safe to run again: it installs nothing that is already there.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What a build and the test suite need beyond Debian's base toolchain.
required_packages=(g++ cmake make libucl-dev libgtest-dev binutils)

missing_packages() {
    local package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            printf '%s\n' "$package"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root, and sudo is not here." >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_packages "${required_packages[@]}"

# One job per processor for builds and tests.
jobs=$(nproc 2>/dev/null || echo 2)
