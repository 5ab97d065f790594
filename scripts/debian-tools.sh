# shellcheck shell=bash
# Its variables and functions come from setup.sh, which every script sources first, and it sets what the
# scripts that source it read:
# shellcheck disable=SC2034,SC2154
# Sourced after setup.sh: Debian's own build tools as Debian's build daemons and CI use them, in unshare
# mode, so that this machine gains no foreign architecture and no build dependency. sbuild builds the
# packages, autopkgtest-virt-unshare and piuparts test them, all three in one base tarball of this
# machine's release made by mmdebstrap and kept under build/tarballs while it fits the release and the
# archive.

tarball_store=$PWD/build/tarballs
# The project's settings for sbuild, which it reads besides the user's own.
export SBUILD_CONFIG=$PWD/scripts/sbuild.conf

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

# The subordinate id ranges of a user in one of /etc/subuid and /etc/subgid, one "start count" a line.
subordinate_ranges() {
    local file=$1 user=$2
    [ -f "$file" ] || return 0
    awk -F: -v name="$user" -v id="$(id -u "$user")" '($1 == name || $1 == id) && NF == 3 { print $2, $3 }' "$file"
}

# Gives the user a range of 65536 subordinate user ids and one of group ids, which sbuild, mmdebstrap
# and autopkgtest need to map a build's users in a user namespace, unless the user has one already. The
# range starts where every range already given ends, and none is changed or removed.
add_subordinate_ids() {
    local user kind file start option
    user=$(id -un)
    for kind in uid gid; do
        file=/etc/sub$kind
        [ -z "$(subordinate_ranges "$file" "$user")" ] || continue
        start=$(awk -F: 'NF == 3 && $2 + $3 > end { end = $2 + $3 } END { print (end > 100000 ? end : 100000) }' \
            "$file" 2>/dev/null || echo 100000)
        option=--add-sub${kind}s
        echo "Adding the subordinate ${kind}s $start-$((start + 65535)) for $user to $file, for sbuild's unshare mode"
        as_root usermod "$option" "$start-$((start + 65535))" "$user" || return
    done
}

# Says whether the packages can be built and tested here, installing the tools and adding the user's
# subordinate ids first; returns status_not_here with the reason in skip_reason when they cannot, and
# status_failed with step_failure when a step failed.
ready_package_tools() {
    install_or_say_why "${package_packages[@]}" || return
    if [ -z "$(release_codename)" ] || [ -z "$(archive_mirror)" ]; then
        skip "this machine's release or its Debian archive cannot be read from /etc/os-release and apt's sources"
        return "$status_not_here"
    fi
    if ! add_subordinate_ids; then
        step_failed "usermod could not add subordinate ids for $(id -un)"
        return "$status_failed"
    fi
    local probe
    if ! probe=$(unshare --map-auto --map-root-user true 2>&1); then
        skip "this system makes no user namespace for $(id -un), which sbuild's unshare mode needs (unshare: $probe)"
        return "$status_not_here"
    fi
}

# Stops the script, saying what to run, unless the tools and the subordinate ids are in place; for the
# scripts that install nothing.
expect_package_tools() {
    local missing
    missing=$(missing_packages "${package_packages[@]}" | tr '\n' ' ')
    if [ -n "$missing" ] || [ -z "$(subordinate_ranges /etc/subuid "$(id -un)")" ] ||
        [ -z "$(subordinate_ranges /etc/subgid "$(id -un)")" ]; then
        echo "The package builds need ${missing:-no package but} subordinate ids for $(id -un);" \
            "./scripts/prepare.sh ci installs and adds them" >&2
        exit "$status_failed"
    fi
}

# A fresh folder for a chroot or what one reads, on a path without spaces, which apt's source lines
# cannot take and a clone's folder may hold; open to all, as a chroot's own users (apt's, man-db's) must
# reach their files.
scratch_folder() {
    local folder
    folder=$(mktemp -d "/var/tmp/roundtrip-$1.XXXXXX") && chmod 0755 "$folder" && printf '%s\n' "$folder"
}

# Prints the path of this release's base tarball, making it first when it is missing or was made for
# another release or archive. Its apt sources are the release's own suite alone, as its build daemons
# have it: Debian's security archive does not carry every architecture (armel, for one), and a cross
# build's C library must be the very version of the build machine's own. The tarball is moved in place
# whole, so a half-made one is never kept; a lock lets one script at a time make it. piuparts takes a
# gzip-compressed tarball only.
base_tarball() {
    local codename mirror record tarball options=() settings setting made
    codename=$(release_codename)
    mirror=$(archive_mirror)
    tarball=$tarball_store/$codename-$(dpkg --print-architecture).tar.gz
    record="$codename $mirror"
    mkdir -p "$tarball_store"
    exec {lock}>"$tarball_store/.lock"
    flock "$lock"
    if [ ! -f "$tarball" ] || [ "$(cat "$tarball.txt" 2>/dev/null)" != "$record" ]; then
        # The machine's settings for reaching the archive (a proxy, the validity of a dated copy's Release
        # files) go into the tarball's apt, and nothing else of its apt's: its hooks need its programs.
        mapfile -t settings < <(apt-config dump --format '%f "%v";%n' |
            grep -E '^Acquire::(Check-Valid-Until|Check-Date|Retries|(https?|ftp)::Proxy)')
        for setting in "${settings[@]}"; do options+=("--aptopt=$setting"); done
        echo "Making a $codename tarball with mmdebstrap (once; kept in $tarball)" >&2
        # mmdebstrap writes to a folder whose path holds no space, which a clone's may.
        made=$(mktemp -d)
        if ! mmdebstrap --variant=buildd --mode=unshare "${options[@]}" "$codename" "$made/base.tar.gz" \
            "deb $mirror $codename main" >"$tarball_store/mmdebstrap.log" 2>&1; then
            grep '^E: ' "$tarball_store/mmdebstrap.log" | head -n 5 >&2
            rm -rf "$made"
            echo "mmdebstrap failed; its log is $tarball_store/mmdebstrap.log" >&2
            exec {lock}>&-
            return "$status_failed"
        fi
        mv "$made/base.tar.gz" "$tarball.part" && mv "$tarball.part" "$tarball"
        rm -rf "$made"
        printf '%s\n' "$record" >"$tarball.txt"
    fi
    exec {lock}>&-
    printf '%s\n' "$tarball"
}

# Builds a source package with sbuild in unshare mode on the base tarball, its results going to the
# folder given and its log to build.log there; further arguments go to sbuild. When the build fails, it
# shows the log's error lines (the compiler's, make's, debhelper's, sbuild's errors and warnings) and
# returns status_failed, or status_not_here when apt cannot install what the build needs from this
# machine's archive (the line that says why is in skip_reason); the caller names the log. The .changes
# names the changelog's distribution, as an upload's does, whatever release builds it.
sbuild_package() {
    local source_package=$1 out=$2 tarball distribution status=0 reason
    shift 2
    tarball=$(base_tarball) || return
    distribution=$(dpkg-parsechangelog --show-field Distribution)
    (cd "$out" && sbuild --chroot-mode=unshare --chroot="$tarball" --dist="$distribution" --nolog "$@" \
        "$source_package") >"$out/build.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || return 0
    grep -E ': (fatal )?error: |^make(\[[0-9]+\])?: \*\*\* |^[a-z_-]+: error: |^[EW]: ' "$out/build.log" | head -n 20 >&2
    if grep -q '^Fail-Stage: install-deps' "$out/build.log"; then
        reason=$(grep -m 1 '^E: ' "$out/build.log" | cut -c4-)
        skip "apt cannot install what the build needs from this machine's archive: ${reason:-see $out/build.log}"
        return "$status_not_here"
    fi
    return "$status_failed"
}
