# shellcheck shell=bash
# Its variables and functions come from setup.sh, which every script sources first, and it sets what the
# scripts that source it read:
# shellcheck disable=SC2034,SC2154
# Sourced after setup.sh: Debian's own build tools as Debian's build daemons and CI use them, in unshare
# mode, so that this machine gains no foreign architecture and no build dependency. sbuild builds the
# packages, autopkgtest-virt-unshare and piuparts test them, in tarballs of this machine's release made
# by mmdebstrap and kept under build/tarballs while they fit the release, the archive and the package's
# build dependencies: one base system for the tests, and one for each architecture built for that holds
# its build dependencies too.

tarball_store=$project_root/build/tarballs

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
prepare_package_tools() {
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
        echo "The package builds need ${missing:+the packages ${missing% } and }subordinate ids for $(id -un);" \
            "./scripts/package.sh or ./scripts/prepare.sh ci installs and adds them" >&2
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

# Makes the tarball given with mmdebstrap in unshare mode on this machine's release and archive, with the
# options given, unless it is there with the record given (what it was made from) and was made with
# those options, and keeps its log beside it. It is moved in place whole, so a half-made one is never
# kept, and a lock lets one script at a time make it. mmdebstrap works in a folder of its own, whose
# path holds no space (a clone's may), and which goes with the system that a stopped mmdebstrap leaves
# in it.
kept_tarball() (
    tarball=$1
    record="$2 $(printf '%s\n' "${@:3}" | sha256sum | cut -d' ' -f1)"
    shift 2
    mkdir -p "$tarball_store"
    exec {lock}>"$tarball.lock"
    flock "$lock"
    [ ! -f "$tarball" ] || [ "$(cat "$tarball.txt" 2>/dev/null)" != "$record" ] || exit 0
    # However it ends, a signal included, mmdebstrap and every process it started stop before its folder
    # goes.
    exit_on_signals
    made=""
    trap 'stop_jobs; remove_build_folders ${made:+"$made"}' EXIT
    made=$(scratch_folder tarball)
    echo "Making $(basename "$tarball") with mmdebstrap (once; kept in $tarball_store)" >&2
    # In a session of its own, as a stopped mmdebstrap hangs up on its whole process group, which would
    # change the status that a signal ends the scripts with; a background job, so that the trap runs on
    # a signal at once.
    TMPDIR=$made setsid mmdebstrap --mode=unshare "$@" "$(release_codename)" "$made/$(basename "$tarball")" \
        "deb $(archive_mirror) $(release_codename) main" >"$tarball.log" 2>&1 &
    if ! wait "$!"; then
        grep '^E: ' "$tarball.log" | head -n 5 >&2
        echo "mmdebstrap failed; its log is $tarball.log" >&2
        exit "$status_failed"
    fi
    mv "$made/$(basename "$tarball")" "$tarball.part" && mv "$tarball.part" "$tarball" &&
        printf '%s\n' "$record" >"$tarball.txt"
)

# mmdebstrap's hooks that let dpkg skip its syncs to disk while a tarball is made, as a half-made one is
# never kept, and leave dpkg's own settings in the tarball; given after the other hooks, as mmdebstrap
# runs each kind in the order given, they wrap every install.
# shellcheck disable=SC2016
unsynced_dpkg=(--setup-hook='mkdir -p "$1/etc/dpkg/dpkg.cfg.d" && echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/unsynced-while-made"'
    --customize-hook='rm "$1/etc/dpkg/dpkg.cfg.d/unsynced-while-made"')

# Prints the path of this release's base tarball, making it first when it is missing or was made for
# another release or archive. Its apt sources are the release's own suite alone, as its build daemons
# have it: Debian's security archive does not carry every architecture (armel, for one), and a cross
# build's C library must be the very version of the build machine's own. The machine's settings for
# reaching the archive (a proxy, the validity of a dated copy's Release files) go into its apt, and
# nothing else of the machine's apt: its hooks need its programs. piuparts takes a gzip-compressed
# tarball only.
base_tarball() {
    local tarball options=() settings setting
    tarball=$tarball_store/$(release_codename)-$(dpkg --print-architecture).tar.gz
    mapfile -t settings < <(apt-config dump --format '%f "%v";%n' |
        grep -E '^Acquire::(Check-Valid-Until|Check-Date|Retries|(https?|ftp)::Proxy)')
    for setting in "${settings[@]}"; do options+=("--aptopt=$setting"); done
    kept_tarball "$tarball" "$(release_codename) $(archive_mirror)" --variant=buildd "${unsynced_dpkg[@]}" "${options[@]}" || return
    printf '%s\n' "$tarball"
}

# Makes the tarball that sbuild builds this source package in for the host architecture given, unless
# it is there (build_tarball_path names it): the base tarball with the build dependencies already
# installed, as apt-get build-dep finds them in debian/control for that architecture (with the cross and
# nocheck profiles for another one, as the cross builds have them) and without recommended packages, as
# sbuild installs them, and those that sbuild adds, so that a build installs nothing. It is rebuilt
# when the base tarball or debian/control changes, and keeps apt's package lists, which sbuild then only
# refreshes. Returns status_not_here, with the reason in skip_reason, when apt cannot install them from
# this machine's archive.
build_tarball() {
    local host=$1 base tarball profiles="" extras=fakeroot status=0 reason unmet
    base=$(base_tarball) || return
    tarball=$(build_tarball_path "$host")
    if [ "$host" != "$(dpkg --print-architecture)" ]; then
        profiles=cross,nocheck
        extras="fakeroot:native, crossbuild-essential-$host:native, libc-dev, libstdc++-dev"
    fi
    # The hooks are shell lines that mmdebstrap runs, reading these variables there.
    # shellcheck disable=SC2016
    ROUNDTRIP_BASE=$base ROUNDTRIP_CONTROL=$PWD/debian/control ROUNDTRIP_HOST=$host ROUNDTRIP_PROFILES=$profiles \
        ROUNDTRIP_EXTRAS=$extras kept_tarball "$tarball" "$(cat "$base.txt") $(sha256sum <debian/control | cut -d' ' -f1)" \
        --variant=custom --skip=update --skip=cleanup/apt/lists \
        --setup-hook='tar -C "$1" --exclude="./dev/*" -xzf "$ROUNDTRIP_BASE"' \
        --customize-hook='mkdir -p "$1/tmp/needs/package/debian" "$1/tmp/needs/sbuild/debian" &&
            cp "$ROUNDTRIP_CONTROL" "$1/tmp/needs/package/debian/control" &&
            printf "Source: sbuild\nBuild-Depends: %s\n" "$ROUNDTRIP_EXTRAS" >"$1/tmp/needs/sbuild/debian/control" &&
            chroot "$1" dpkg --add-architecture "$ROUNDTRIP_HOST" && chroot "$1" apt-get update &&
            chroot "$1" apt-get build-dep --yes --no-install-recommends --host-architecture="$ROUNDTRIP_HOST" \
                --build-profiles="$ROUNDTRIP_PROFILES" /tmp/needs/package /tmp/needs/sbuild &&
            rm -rf "$1/tmp/needs"' "${unsynced_dpkg[@]}" || status=$?
    [ "$status" -ne 0 ] || return 0
    reason=$(grep -m 1 -E "^E: (Unable to (satisfy|locate|correct problems)|Failed to fetch|Package .* has no installation candidate|Version .* not found)" \
        "$tarball.log" | cut -c4- || true)
    unmet=$(grep -m 1 -o 'Depends: .* but it is not installable' "$tarball.log" | cut -c10- || true)
    [ -n "$reason" ] || return "$status"
    skip "apt cannot install what the build needs from this machine's archive: $reason${unmet:+ ($unmet)}"
    return "$status_not_here"
}

# Gives sbuild's unpacked build systems a folder of their own, open to their own users, which
# ROUNDTRIP_SBUILD_TREES names for the project's sbuild settings and the calling script removes however
# it ends.
make_sbuild_trees_folder() {
    ROUNDTRIP_SBUILD_TREES=$(scratch_folder sbuild) && export ROUNDTRIP_SBUILD_TREES
}

# Removes the folders given with whatever a stopped build left in them: files of the user's subordinate
# ids, which only a user namespace that maps them lets the user remove.
remove_build_folders() {
    rm -rf "$@" 2>/dev/null || unshare --map-auto --map-root-user rm -rf "$@"
}

# Where the build tarball of a host architecture is kept; its mmdebstrap log is beside it, with .log added.
build_tarball_path() {
    printf '%s\n' "$tarball_store/$(release_codename)-$(dpkg --print-architecture)-build-$1.tar.zst"
}

# Builds a source package with sbuild in unshare mode on the build tarball of its host architecture (the
# one that --host= names among the further arguments, which go to sbuild, or this machine's), its
# results going to the folder given and its log to build.log there. sbuild's resolver installs nothing
# (null), as the tarball holds the build dependencies already, and dpkg-buildpackage still checks them;
# --build-dep-resolver=apt among the arguments has it install what else a build asks for (lintian).
# The build's time zone and locale are ROUNDTRIP_BUILD_TZ's and ROUNDTRIP_BUILD_LOCALE's, by default UTC
# and C.UTF-8, as sbuild's own are. When the build fails, it shows the log's error lines (the compiler's,
# make's, debhelper's, sbuild's errors and warnings) and returns status_failed, or status_not_here when
# apt cannot install what the build needs from this machine's archive (the line that says why is in
# skip_reason); the caller names the log. The .changes names the changelog's distribution, as an
# upload's does, whatever release builds it.
sbuild_package() {
    local source_package=$1 out=$2 host tarball distribution status=0 option
    shift 2
    host=$(dpkg --print-architecture)
    for option in "$@"; do [[ "$option" != --host=* ]] || host=${option#--host=}; done
    tarball=$(build_tarball_path "$host")
    # The log of a build system that could not be made is the build's log.
    build_tarball "$host" || { status=$?; cp "$tarball.log" "$out/build.log"; return "$status"; }
    local -x ROUNDTRIP_BUILD_TZ=${ROUNDTRIP_BUILD_TZ:-UTC} ROUNDTRIP_BUILD_LOCALE=${ROUNDTRIP_BUILD_LOCALE:-C.UTF-8}
    # The project's settings for sbuild, which it reads besides the user's own.
    local -x SBUILD_CONFIG=$project_root/scripts/lib/sbuild.conf
    distribution=$(dpkg-parsechangelog --show-field Distribution)
    # Run by this shell, not a subshell, so that on a signal its trap waits for sbuild to stop and clean up.
    sbuild --build-dir="$out" --chroot-mode=unshare --chroot="$tarball" --build-dep-resolver=null --dist="$distribution" \
        --nolog "$@" "$source_package" >"$out/build.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || return 0
    grep -E ': (fatal )?error: |^make(\[[0-9]+\])?: \*\*\* |^[a-z_-]+: error: |^[EW]: ' "$out/build.log" | head -n 20 >&2
    return "$status_failed"
}
