# shellcheck shell=bash
# Sourced by every script: the statuses, lists of packages and shared functions, with the other libraries
# beside it, all of which do nothing until called; a script calls enter_project before anything else.
# Its lists of packages and its results are for the scripts that source it:
# shellcheck disable=SC2034

# The project's root, where every path the scripts name begins.
project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Starts a script in the project's root, ending it at the first command that fails or on a signal.
enter_project() {
    set -euo pipefail
    cd "$project_root"
    exit_on_signals
}

# Ends the shell on a signal through its exit trap with status 128 + the signal's number, at once or, while a
# foreground command runs, once it has ended; a background job calls it itself, as bash passes no trap on to a
# subshell.
exit_on_signals() {
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Prints the processes given and all their descendants, read from /proc as a bare system may have no ps.
descendants() {
    local -A parent=() kept=()
    local file pid key value added=1
    for file in /proc/[0-9]*/status; do
        pid=${file#/proc/} && pid=${pid%/status}
        while read -r key value; do
            [ "$key" != PPid: ] || { parent[$pid]=$value; break; }
        done 2>/dev/null <"$file" || true
    done
    for pid in "$@"; do kept[$pid]=1; done
    while [ "$added" -eq 1 ]; do
        added=0
        for pid in "${!parent[@]}"; do
            if [ -z "${kept[$pid]:-}" ] && [ -n "${kept[${parent[$pid]}]:-}" ]; then kept[$pid]=1 added=1; fi
        done
    done
    printf '%s\n' "${!kept[@]}"
}

# True while one of the processes given runs, a zombie not counting.
running() {
    local pid key value
    for pid in "$@"; do
        while read -r key value; do
            [ "$key" != State: ] || { [[ "$value" == Z* ]] || return 0; break; }
        done 2>/dev/null <"/proc/$pid/status" || true
    done
    return 1
}

# For a script's exit trap: stops its background jobs and their descendants, then waits up to a minute for
# them to end, as a build stopped midway still removes what it made.
stop_jobs() {
    local pids tries=0
    mapfile -t pids < <(jobs -p)
    [ "${#pids[@]}" -gt 0 ] || return 0
    mapfile -t pids < <(descendants "${pids[@]}")
    kill -TERM "${pids[@]}" 2>/dev/null || true
    wait || true
    while [ "$tries" -lt 600 ] && running "${pids[@]}"; do
        sleep 0.1
        tries=$((tries + 1))
    done
}

# The statuses of every script and preparing function: done, failed (what should have worked did not),
# usage (an unknown name or argument), and not available on this machine (with a message saying why).
status_done=0
status_failed=1
status_usage=2
status_not_here=3

# What building and running the program need beyond Debian's base toolchain, and all the run script installs;
# the presets build with Ninja, which keeps every processor busy by itself.
program_packages=(g++ cmake ninja-build libucl-dev)
# What building the Debian packages adds: sbuild and mmdebstrap in unshare mode, with the tools that map a
# build's users, bring up its loopback and unpack its zstd tarball; no build dependency reaches the machine.
package_packages=(dpkg-dev sbuild mmdebstrap uidmap iproute2 zstd)
# What the test suite adds, among them diffoscope for the reproducibility check and groff, mandoc and man-db
# for the manual page's linters.
test_packages=(libgtest-dev binutils valgrind "${package_packages[@]}" lintian diffoscope-minimal groff-base
    mandoc man-db)
# What the coverage report adds to the program's packages, among them gcovr to read GCC's counts.
coverage_packages=(libgtest-dev binutils gcovr)
# What the sanitizer, fuzzing and static-analysis checks add: LLVM's tools by their unversioned names,
# which stand for the release's default LLVM on Debian 12 and 13 alike, and shellcheck.
analysis_packages=(clang libclang-rt-dev clang-tidy clang-format cppcheck libbenchmark-dev shellcheck)

# True when the first word is one of the others; not a pipe into grep -q, which lint.sh forbids, as grep
# ends at its first match and under pipefail the writer it cuts off fails the pipe.
is_one_of() {
    local word=$1 item
    shift
    for item in "$@"; do [ "$item" != "$word" ] || return 0; done
    return 1
}

# How long the scripts wait for another package manager (unattended upgrades, say) to let go of its lock.
package_lock_seconds=600

# True when this script may run commands as root: as root, through sudo without a password, or with a
# terminal to ask for one on.
can_be_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    command -v sudo >/dev/null || return 1
    sudo -n true 2>/dev/null || [ -t 0 ]
}

# Runs a command as root; stops, saying what to run as root, when this script cannot.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif can_be_root; then
        sudo "$@"
    else
        echo "This step needs root rights, which this user cannot get here. As root, run:" >&2
        echo "    $*" >&2
        echo "and then run this script again." >&2
        exit 1
    fi
}

# Prints each named package that is not installed, a name without an architecture meaning the machine's
# own or all; one with triggers pending counts, as another apt run leaves some so and they still work.
missing_packages() {
    local package native configured='(installed|triggers-pending|triggers-awaited)'
    native=$(dpkg --print-architecture)
    for package in "$@"; do
        if [[ "$package" == *:* ]]; then
            dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -Ex "$configured" >/dev/null && continue
        else
            dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$package" 2>/dev/null |
                grep -Ex "($native|all) $configured" >/dev/null && continue
        fi
        printf '%s\n' "$package"
    done
}

# Prints dpkg's and apt's lock files, where DPKG_ADMINDIR and apt's configuration (APT_CONFIG too) put them.
package_lock_files() {
    local admin=${DPKG_ADMINDIR:-/var/lib/dpkg} lists=/var/lib/apt/lists/ archives=/var/cache/apt/archives/
    eval "$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d 2>/dev/null)"
    printf '%s\n' "$admin/lock-frontend" "$admin/lock" "${lists}lock" "${archives}lock"
}

# Prints the first of dpkg's and apt's lock files that /proc/locks shows held; fails when none is.
held_package_lock() {
    local lock id locks
    mapfile -t locks < <(package_lock_files)
    for lock in "${locks[@]}"; do
        [ -e "$lock" ] || continue
        id=$(stat -L -c '%Hd %Ld %i' "$lock" | { read -r major minor inode; printf '%02x:%02x:%d' "$major" "$minor" "$inode"; })
        if grep -q " $id " /proc/locks 2>/dev/null; then
            printf '%s\n' "$lock"
            return 0
        fi
    done
    return 1
}

# Waits, saying so, up to package_lock_seconds while another package manager holds a lock; it always
# succeeds, leaving apt to report a lock still held.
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

# Runs apt-get as root once the package manager is free, apt waiting a minute more for one that takes the
# lock in between; the packages it downloads go once installed, as apt(8) does, the cache left as it was.
apt_get() {
    wait_for_package_manager
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 -o APT::Keep-Downloaded-Packages=false "$@"
}

# Installs the named packages that are missing, never removing one; returns status_not_here, installing
# nothing, when this release lacks one or installing would remove a package (multilib and cross compilers
# exclude each other), status_failed when apt-get fails, saying why (skip, step_failed) either way.
install_packages() {
    local missing removed
    mapfile -t missing < <(missing_packages "$@" | awk '!seen[$0]++')
    [ "${#missing[@]}" -eq 0 ] && return 0
    if ! can_be_root; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "This user cannot install them here (no root rights, no sudo without a password). As root, run:" >&2
        echo "    apt-get install --no-install-recommends ${missing[*]}" >&2
        echo "and then run this script again." >&2
        exit 1
    fi
    apt_get update -q
    # A dry run, which needs no root, tells first what apt cannot find and what installing would remove.
    local plan absent
    if ! plan=$(LC_ALL=C apt-get install -s -q --no-install-recommends "${missing[@]}" 2>&1); then
        absent=$(sed -n -e 's/^E: Unable to locate package \(.*\)$/\1/p' \
            -e "s/^E: Package '\\(.*\\)' has no installation candidate\$/\\1/p" <<<"$plan" | tr '\n' ' ')
        if [ -n "$absent" ]; then
            skip "this Debian release has no installation candidate for ${absent% } (apt-get: $(grep -m 1 '^E: ' <<<"$plan"))"
            return "$status_not_here"
        fi
        step_failed "apt-get cannot install ${missing[*]}: $(grep -m 1 '^E: ' <<<"$plan" || tail -n 1 <<<"$plan")"
        return "$status_failed"
    fi
    removed=$(sed -n 's/^Remv \([^ ]*\) .*/\1/p' <<<"$plan" | tr '\n' ' ')
    if [ -n "$removed" ]; then
        skip "installing ${missing[*]} would remove the installed ${removed% }"
        return "$status_not_here"
    fi
    echo "Installing Debian packages: ${missing[*]}"
    apt_get install -y -q --no-install-recommends --no-remove "${missing[@]}" && return 0
    step_failed "apt-get could not install ${missing[*]}"
    return "$status_failed"
}

# Runs apt-get with the further arguments, options first, on private lists and cache and no installed
# packages under the folder given, leaving the machine's own apt alone.
private_apt() {
    local state=$1
    shift
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    local options=(-o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache" -o Dir::State::Status=/dev/null)
    # Compressed lists, no translations and no binary caches: these would take a hundred megabytes an
    # architecture to save a second in each of its few calls.
    options+=(-o Acquire::GzipIndexes=true -o Acquire::Languages=none -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
    # As root apt would hand downloads to its own user, who cannot write into the build tree.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    apt-get "${options[@]}" -q "$@"
}

# The machine's release, by its code name (bookworm, trixie, forky).
release_codename() {
    sed -n 's/^VERSION_CODENAME=//p' /etc/os-release
}

# The Debian archive that this machine's apt uses, from its one-line or deb822 sources.
archive_mirror() {
    local found
    found=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/*$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    [ -n "$found" ] ||
        found=$(sed -n 's/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\/debian\)\/* .*/\2/p' /etc/apt/sources.list \
            /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
    printf '%s\n' "$found"
}

# Gives dpkg Debian's i386 architecture, for the reason named, unless it has it already.
add_i386_architecture() {
    dpkg --print-foreign-architectures | grep -x i386 >/dev/null && return 0
    echo "Adding Debian's i386 architecture $1"
    wait_for_package_manager
    as_root dpkg --add-architecture i386
}

# Says why a part is skipped, and keeps the reason in skip_reason for its outcome.
skip_reason=""
skip() {
    skip_reason=$1
    echo "skipped: $1" >&2
}

# Says why a step that should have worked here failed, and keeps the reason in step_failure.
step_failure=""
step_failed() {
    step_failure=$1
    echo "failed: $1" >&2
}

# Prints a part's outcome from the status it ended with, in the words of every script's closing line.
outcome_of() {
    case $1 in
        "$status_done") echo passed ;;
        "$status_not_here") echo "skipped: $skip_reason" ;;
        *) echo "failed: $step_failure" ;;
    esac
}

# Adds each part named, with the outcome given first, to the array outcomes, for summarize.
add_outcomes() {
    local outcome=$1 part
    shift
    for part in "$@"; do outcomes+=("$part|$outcome"); done
}

# Prints a script's closing line from its title and results given as "PART|OUTCOME", adjacent parts with the
# same outcome named together.
summarize() {
    local title=$1 line="" previous="" entry name outcome
    shift
    for entry in "$@"; do
        name=${entry%%|*} outcome=${entry#*|}
        if [ "$outcome" = "$previous" ]; then
            line=${line% "$outcome"}", $name $outcome"
        else
            line+="${line:+; }$name $outcome"
        fi
        previous=$outcome
    done
    echo "$title: ${line:-nothing}"
}

# Empties a preset's tree that older scripts configured for make, as CMake will not change a tree's
# generator; its fuzz corpora and findings stay.
fit_tree_to_generator() {
    local tree=build/$1
    if [ -f "$tree/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$tree/CMakeCache.txt"; then
        echo "Emptying $tree, configured for another generator than Ninja"
        find "$tree" -mindepth 1 -maxdepth 1 ! -name corpus ! -name findings -exec rm -rf {} +
    fi
}

# From here on any command that fails, in a function too, ends the script with status 1, printing the line
# given after the command's own output.
fail_with_one() {
    set -E
    # The line is fixed now, quoted for the trap, so that it stays what the caller gave.
    # shellcheck disable=SC2064
    trap "echo $(printf '%q' "$1"); exit 1" ERR
}

# Configures a preset into the tree given, further arguments going to cmake; a tree with no build files yet
# is configured afresh, as CMake would trust half-made compiler checks and fail with "$<EQUAL:,8>".
configure_preset() {
    local tree=$1 preset=$2 fresh=()
    shift 2
    [ ! -f "$tree/CMakeCache.txt" ] || [ -f "$tree/build.ninja" ] || fresh=(--fresh)
    cmake --preset "$preset" -B "$tree" "${fresh[@]}" "$@"
}

# Configures and builds one preset in its own tree; arguments after its name go to the configure step.
build_preset() {
    local preset=$1
    shift
    fit_tree_to_generator "$preset"
    configure_preset "build/$preset" "$preset" "$@" && cmake --build --preset "$preset" --parallel "$jobs"
}

# As build_preset, showing its messages, the compiler's among them, only when it fails.
build_preset_quietly() {
    local log
    log=$(build_preset "$@" 2>&1) && return 0
    printf '%s\n' "$log" >&2
    return 1
}

# Prints, each ended by a NUL, the existing files that git tracks or, untracked, does not ignore.
tree_files() {
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done
}

# One job per processor for builds and tests, or as many as the test command gives each of its suites.
jobs=${ROUNDTRIP_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The other libraries, which read what this one defines.
# shellcheck source=lib/cross.sh
source "$project_root/scripts/lib/cross.sh"
# shellcheck source=lib/windows.sh
source "$project_root/scripts/lib/windows.sh"
# shellcheck source=lib/debian-tools.sh
source "$project_root/scripts/lib/debian-tools.sh"
# shellcheck source=lib/chroot.sh
source "$project_root/scripts/lib/chroot.sh"
