#!/usr/bin/env bash
# Runs the commands that the documents named (README.md and CONTRIBUTING.md when none is) give a
# reader, as written and in their order, each with no input but the yes to apt's question: every one
# must end with status 0 and leave the clone's tracked files as they were. Each document's lines run in
# a throwaway system of its own, unpacked from the package builds' base tarball, which holds Debian's
# base build tools, git and a git clone of the tree whose path holds a space, as a reader who has just
# cloned it has, and no sudo until a command asks for it: so each line finds only what the document's
# earlier lines installed. The README's install lines for a user with sudo run in a second such system, as
# a user whose home others cannot enter, in that user's clone; its build from source, the other way to
# install, runs in a third, and CONTRIBUTING's release in a second one that its set-up line has prepared;
# each system's lines run beside the other systems'. The program's report must be the README's sample but
# for the timing line. A command this machine cannot run is named with the reason. A document named with
# a colon and a system's name runs the lines of that system alone.
# Usage: DocCommandsTest.sh SOURCE_DIR [DOCUMENT[:SYSTEM]...]
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$(cd "$1" && pwd)
shift
documents=("$@")
[ "${#documents[@]}" -gt 0 ] || documents=(README.md CONTRIBUTING.md)
clone="$scratch/a reader clone"
git clone -q "$source_dir" "$clone"
# What a prepared machine keeps between runs: the package builds' tarballs, shared through a link so that
# one that the clone or this tree makes serves both (their locks hold across the two).
mkdir -p "$source_dir/build/tarballs" "$clone/build"
ln -s "$source_dir/build/tarballs" "$clone/build/tarballs"
cd "$clone"
# shellcheck source=../../scripts/lib/setup.sh
source scripts/lib/setup.sh >/dev/null

# The commands of each document's indented blocks, outside fenced ones; a sample's output lines, which
# follow its "$ " command, are not commands.
commands() {
    awk '/^```/ { fenced = !fenced; next }
         fenced || /^$/ { next }
         !/^    / { sample = 0; next }
         /^    \$ / { sample = 1; print substr($0, 5); next }
         !sample { print substr($0, 5) }' "$1"
}

# The presets that prepare.sh skipped, as this machine cannot have them: a command for one of them is
# not run.
unready=()

# Whether the clone holds the tree's files: the tree holds no change that git has not committed, tracked
# or untracked.
tree_committed=0
[ -n "$(git -C "$source_dir" status --porcelain)" ] || tree_committed=1

# True when the suite named runs in this test run (ROUNDTRIP_RUN_SUITES, cmake/Suites.cmake) on the files
# of this clone.
run_here_by() {
    [[ " ${ROUNDTRIP_RUN_SUITES:-} " == *" $1 "* ]] && [ "$tree_committed" -eq 1 ]
}

# Why a command is not run here, or nothing when it is.
not_here() {
    local preset
    for preset in "${unready[@]}"; do
        if [[ "$1" == *"--preset $preset"* || "$1" == *"build/$preset/"* || "$1" == *"sysroots/$preset/"* ]]; then
            echo "prepare.sh skipped $preset here"
            return
        fi
    done
    # A preset's build and tests are its suite's, and a line that runs the program it built needs them.
    if [[ "$1" =~ ^cmake\ --preset\ ([a-z0-9-]+)\ \&\&\ cmake\ --build\ --preset\ ([a-z0-9-]+)\ \&\&\ ctest\ --preset\ ([a-z0-9-]+)$ ]] &&
        [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] &&
        run_here_by "${BASH_REMATCH[1]}"; then
        echo "the ${BASH_REMATCH[1]} suite of this test run runs it on the same files"
        return
    elif [[ "$1" =~ \ build/([a-z0-9-]+)/app/ ]] && run_here_by "${BASH_REMATCH[1]}"; then
        echo "it runs the ${BASH_REMATCH[1]} build, which the ${BASH_REMATCH[1]} suite of this test run makes and runs"
        return
    fi
    case $1 in
        "./scripts/test.sh --list"*) ;;
        ./scripts/test.sh*) echo "this check is a part of it" ;;
        ./scripts/pipeline.sh*) echo "its jobs are this test run's suites, each in a container of its own" ;;
        ./scripts/lint.sh*) ! run_here_by lint || echo "the lint suite of this test run runs it on the same files" ;;
        *Get-FileHash*) echo "PowerShell, which this machine does not have; the zip guide's PowerShell commands are checked for their form" ;;
    esac
}

# The systems a line runs in. For the README, "source" for the build from source, the other way to
# install, which a user takes on a system that the package's lines have not touched, "user" for the
# package's lines that a user with sudo types, in a clone in their own home, and "main" for the lines as
# root and the others; for CONTRIBUTING.md, "release" for the release, which a maintainer makes in a
# clone of its own, and "contributing" for the others.
systems_of() {
    case $document:$1 in
        README.md:"./scripts/prepare.sh release"* | README.md:"cmake --preset release "* | \
            README.md:"cmake --install build/release "* | README.md:*install_manifest.txt* | \
            README.md:"rmdir /usr/local/"*) echo source ;;
        README.md:"./scripts/package.sh"*) echo main user ;;
        README.md:*"# as a user, with sudo") echo user ;;
        README.md:*) echo main ;;
        *:"./scripts/package.sh --all"*) echo release ;;
        *) echo contributing ;;
    esac
}

# The lines of a document, each after the system it runs in and a tab, in the order they run. A sample's
# command needs the program installed, which the document tells of later: it runs after the others, and
# the removal of the package after it. CONTRIBUTING's release starts where its set-up line leaves a
# system, so that line, the document's first, runs in the release's system too.
lines_of() {
    local command system
    [ "$1" != CONTRIBUTING.md ] || printf 'release\t%s\n' "$(commands "$1" | head -n 1)"
    {
        commands "$1" | grep -v -e '^\$ ' -e 'apt-get remove ' || true
        commands "$1" | grep '^\$ ' || true
        commands "$1" | grep 'apt-get remove ' || true
    } | while IFS= read -r command; do
        for system in $(systems_of "$command"); do printf '%s\t%s\n' "$system" "$command"; done
    done
}

# Each system's lines run in a process of its own; stopped by a signal, the check stops them, and each
# still unmounts and removes its chroot, before the scratch folder goes.
workers=()
trap '{ [ "${#workers[@]}" -eq 0 ] || kill "${workers[@]}" 2>/dev/null || true; }; wait; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM

# Where the reader's clone is in each system but the user's.
reader_clone="/srv/a reader clone"

# Makes the user system's reader: a user with sudo whose home has mode 0700, as useradd gives on Debian 13
# (set here, as Debian 12 gives 0755), with the clone in that home. Only the base tarball is this
# machine's, so that the reader's scripts make the build tarball from a home that others cannot enter.
make_reader() {
    local home=/home/reader base
    base=$(base_tarball) || return 1
    # Debian 13's base tarball lacks useradd, which a bare system's passwd package holds.
    in_chroot "$testbed" apt-get -q -y --no-install-recommends install sudo passwd &&
        in_chroot "$testbed" useradd -m -s /bin/bash reader && chmod 0700 "$testbed$home" &&
        echo 'reader ALL=(ALL) NOPASSWD: ALL' >"$testbed/etc/sudoers.d/reader" || return 1
    reader_clone="$home/a reader clone"
    git clone -q "$clone" "$testbed$reader_clone" && mkdir -p "$testbed$reader_clone/build/tarballs" &&
        cp "$base" "$base.txt" "$testbed$reader_clone/build/tarballs/" &&
        in_chroot "$testbed" chown -R reader: "$reader_clone"
}

# Runs a line in the system's clone, as root, or as the reader in the user system, with sudo installed
# only once a command starts with it. The package builds' tarballs and apt's downloads are this machine's,
# as a prepared machine keeps them.
in_testbed() {
    if [ -z "$testbed" ]; then
        can_make_chroots || return
        testbed=$(scratch_folder "doc-$system") || return 1
        # A system that could not be opened is not one that later lines may run in.
        open_chroot "$testbed" || { close_chroot "$testbed"; testbed=""; return 1; }
        # dpkg need not sync what it unpacks in a system that goes at the end.
        echo force-unsafe-io >"$testbed/etc/dpkg/dpkg.cfg.d/throwaway-system"
        chroot_binds=()
        # apt's downloads, linked in rather than shared, so that the system's apt holds a lock of its own
        # and never meets this machine's; where links cannot be made, the folder itself is shared.
        mkdir -p "$testbed/var/cache/apt/archives/partial"
        if ! find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec ln -t "$testbed/var/cache/apt/archives" {} + \
            2>/dev/null; then
            chroot_binds+=(/var/cache/apt/archives /var/cache/apt/archives)
        fi
        # A bare system holds Debian's required packages, of which the package builds' base lacks mount on
        # Debian 13, and sbuild's unshare mode calls it; the reader cloned with git.
        in_chroot "$testbed" apt-get -q update >>"$log" 2>&1 &&
            in_chroot "$testbed" apt-get -q -y --no-install-recommends install mount git >>"$log" 2>&1 || return 1
        if [ "$system" = user ]; then
            make_reader || return 1
        else
            git clone -q "$clone" "$testbed$reader_clone" && mkdir -p "$testbed$reader_clone/build" || return 1
            chroot_binds+=("$source_dir/build/tarballs" "$reader_clone/build/tarballs")
        fi
    fi
    if [ "$system" = user ]; then
        in_chroot "$testbed" runuser -u reader -- bash -c "cd \"\$0\" && $1" "$reader_clone"
        return
    fi
    if [[ "$1" == "sudo "* ]] && ! in_chroot "$testbed" sh -c 'command -v sudo' >/dev/null; then
        in_chroot "$testbed" apt-get -q -y --no-install-recommends install sudo >>"$log" 2>&1 || return 1
    fi
    in_chroot "$testbed" bash -c "cd \"\$0\" && $1" "$reader_clone"
}

# The parts of the whole release that a closing line given does not name: each architecture and each zip.
unnamed_parts() {
    local part
    for part in $(dpkg --print-architecture) $(release_architectures) "Windows x64 zip" "Windows x86 zip"; do
        [[ " $1 " =~ [\ ,]"$part"[\ ,] ]] || printf '%s ' "$part"
    done
}

# Runs one line in the current system, saying how it went, and counts it.
run_line() {
    local command=$1 reason status started changed more sample unnamed as=${1%%apt-get *}
    reason=$(not_here "$command")
    if [ -n "$reason" ]; then
        echo "skipped: $command ($reason)"
        return
    fi
    ran=$((ran + 1))
    status=0
    started=$SECONDS
    case $command in
        "apt-get install ./build/packages/"* | "sudo apt-get install ./build/packages/"*)
            # Each install line starts where its reader does, without the package, and must leave it
            # installed; apt may ask before it installs the library beside it, and the reader says yes.
            # What readies the line takes the line's own way to root.
            { in_testbed "! dpkg -s roundtrip >/dev/null 2>&1 || ${as}apt-get -q -y remove roundtrip" &&
                in_testbed "$command" <<<y && in_testbed "dpkg -s roundtrip >/dev/null"; } >"$log" 2>&1 || status=$?
            ;;
        "apt-get remove "* | "sudo apt-get remove "*)
            # Each removal line starts with the package installed and must leave it gone.
            { in_testbed "dpkg -s roundtrip >/dev/null 2>&1 || ${as}apt-get -q -y install ./build/packages/roundtrip_*_\$(dpkg --print-architecture).deb" &&
                in_testbed "$command" <<<y && in_testbed "! dpkg -s roundtrip >/dev/null 2>&1"; } >"$log" 2>&1 || status=$?
            ;;
        '$ roundtrip '*)
            in_testbed "${command#\$ }" </dev/null 2>&1 | tr -d '\r' | sed '5s/^[0-9]*$/#/' >"$log" || status=$?
            sample=$(tr -d '\r' <"$document" |
                awk '!done && /^    UCL-Version:/ { on = 1 } on { print substr($0, 5) }
                     on && /^    Press Enter to exit$/ { on = 0; done = 1 }' | sed '5s/^[0-9]*$/#/')
            [ "$status" -ne 0 ] || [ "$(cat "$log")" = "$sample" ] || { diff <(echo "$sample") "$log" >&2 || true; status=1; }
            ;;
        "sha256sum -c "*)
            # Run where the README says: in the folder that holds the files and SHA256SUMS.
            in_testbed "cd build/packages && $command" </dev/null >"$log" 2>&1 || status=$?
            ;;
        *)
            in_testbed "$command" </dev/null >"$log" 2>&1 || status=$?
            ;;
    esac
    if [ "$status" -eq "$status_not_here" ] && [ -z "$testbed" ]; then
        ran=$((ran - 1))
        echo "skipped: $command ($skip_reason)"
    elif [[ "$status" =~ ^[03]$ && "$command" == "./scripts/package.sh --all"* ]] &&
        unnamed=$(unnamed_parts "$(tail -n 1 "$log")") && [ -n "$unnamed" ]; then
        echo "failed: $command: its closing line names no outcome for ${unnamed% } ($(tail -n 1 "$log"))" >&2
        failed=$((failed + 1))
    elif [ "$status" -eq 3 ] && [[ "$command" == ./scripts/prepare.sh* || "$command" == ./scripts/package.sh* ]]; then
        # The documented status for a part this machine cannot have; the closing line says which.
        echo "passed, with status 3, $((SECONDS - started)) s: $command ($(tail -n 1 "$log"))"
        if [[ "$command" == ./scripts/prepare.sh* ]]; then
            # "Presets: a, b passed; c, d skipped: REASON; ...": the presets of each part skipped.
            read -r -a more <<<"$(tail -n 1 "$log" | sed 's/^Presets: //' | tr ';' '\n' |
                sed -n 's/^ *\(.*\) skipped: .*/\1/p' | tr -d ',' | tr '\n' ' ')"
            unready+=("${more[@]}")
        fi
    elif [ "$status" -ne 0 ]; then
        # Enough to hold a failing test's own output, which ctest prints before its summary.
        tail -n 200 "$log" >&2
        echo "failed: $command (status $status, above)" >&2
        failed=$((failed + 1))
    elif changed=$(in_testbed "git status --short --untracked-files=no") && [ -n "$changed" ]; then
        echo "$changed" >&2
        echo "failed: $command changed tracked files (above)" >&2
        failed=$((failed + 1))
    else
        echo "passed, $((SECONDS - started)) s: $command"
    fi
}

# Runs the lines of the system named, from the list of the document's lines, and leaves its counts.
run_system() {
    system=$1 log=$scratch/$1.log testbed="" ran=0 failed=0
    trap '[ -z "$testbed" ] || close_chroot "$testbed"' EXIT
    trap 'exit 1' INT TERM
    local line_system command
    while IFS=$'\t' read -r line_system command; do
        [ "$line_system" = "$system" ] || continue
        run_line "$command"
    done <"$scratch/lines"
    echo "$ran $failed" >"$scratch/$system.counts"
}

# Tools that every system needs are installed once, before the systems start side by side; where no
# system can be made (as a user without root), no line can run, and the check is skipped with the reason.
prepared=0
can_make_chroots >/dev/null 2>&1 || prepared=$?
if [ "$prepared" -eq "$status_not_here" ]; then
    echo "skipped: $skip_reason"
    exit 77
fi
ran=0 failed=0
for document in "${documents[@]}"; do
    only=""
    [[ "$document" != *:* ]] || { only=${document#*:}; document=${document%%:*}; }
    lines_of "$document" | awk -F'\t' -v only="$only" 'only == "" || $1 == only' >"$scratch/lines"
    mapfile -t systems < <(cut -f 1 "$scratch/lines" | awk '!seen[$0]++')
    [ "${#systems[@]}" -gt 0 ] || fail "$document has no lines for a system named $only"
    workers=()
    for system in "${systems[@]}"; do
        run_system "$system" >"$scratch/$system.out" 2>&1 &
        workers+=("$!")
    done
    wait "${workers[@]}" || true
    workers=()
    for system in "${systems[@]}"; do
        cat "$scratch/$system.out"
        read -r system_ran system_failed <"$scratch/$system.counts" ||
            fail "the lines of the $system system stopped half-way (above)"
        ran=$((ran + system_ran)) failed=$((failed + system_failed))
    done
done
[ "$ran" -gt 0 ] || fail "no command found in the documents: the check itself is broken"
[ "$failed" -eq 0 ] || fail "$failed of the documents' $ran commands failed (above)"
echo "The documents' commands run as written: $ran passed"
