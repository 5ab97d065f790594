# shellcheck shell=bash
# It reads the variables and functions of setup.sh, which loads it, and sets variables for the scripts:
# shellcheck disable=SC2034,SC2154
# sbuild, autopkgtest and piuparts in unshare mode on mmdebstrap's tarballs of this machine's release, kept
# under build/tarballs, so that the machine gains no foreign architecture and no build dependency.

tarball_store=$project_root/build/tarballs

# Gives the user 65536 subordinate user and group ids, which unshare mode needs, unless it has some, by its
# name or number; a new range starts after every range given, changing none.
add_subordinate_ids() {
    local user kind file start
    user=$(id -un)
    for kind in uid gid; do
        file=/etc/sub$kind
        awk -F: -v name="$user" -v id="$(id -u)" '($1 == name || $1 == id) && NF == 3 { found = 1 } END { exit !found }' \
            "$file" 2>/dev/null && continue
        start=$(awk -F: 'NF == 3 && $2 + $3 > end { end = $2 + $3 } END { print (end > 100000 ? end : 100000) }' \
            "$file" 2>/dev/null || echo 100000)
        echo "Adding the subordinate ${kind}s $start-$((start + 65535)) for $user to $file, for sbuild's unshare mode"
        as_root usermod "--add-sub${kind}s" "$start-$((start + 65535))" "$user" || return
    done
}

# Installs the tools and adds the user's subordinate ids; returns status_not_here (skip_reason says why)
# when the packages cannot be built and tested here, status_failed (step_failure says why) when a step fails.
prepare_package_tools() {
    install_packages "${package_packages[@]}" || return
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

# Prints a fresh folder for a chroot or its inputs under the folder given or /var/tmp, outside the clone, whose
# path may hold a space that apt's source lines cannot take; open to all, as a chroot's own users (apt's,
# man-db's) must reach it.
scratch_folder() {
    local folder
    folder=$(mktemp -d "${2:-/var/tmp}/roundtrip-$1.XXXXXX") && chmod 0755 "$folder" && printf '%s\n' "$folder"
}

# Makes the tarball given, its log beside it, with mmdebstrap and the options after the record, unless it is
# kept from the same record and options; a lock lets one script at a time make it, in a folder without spaces
# (under ROUNDTRIP_SBUILD_TREES when set) that goes with whatever a stopped mmdebstrap left, and it is moved in
# whole.
kept_tarball() (
    tarball=$1
    record="$2 $(printf '%s\n' "${@:3}" | sha256sum | cut -d' ' -f1)"
    shift 2
    mkdir -p "$tarball_store"
    exec {lock}>"$tarball.lock"
    flock "$lock"
    [ ! -f "$tarball" ] || [ "$(cat "$tarball.txt" 2>/dev/null)" != "$record" ] || exit 0
    # However it ends, a signal included, mmdebstrap and its descendants stop before its folder goes.
    exit_on_signals
    made=""
    # The move from the folder is a copy when it is in memory: one stopped half-way leaves no part either.
    trap 'stop_jobs; remove_build_folders ${made:+"$made"}; rm -f "$tarball.part"' EXIT
    made=$(scratch_folder tarball "${ROUNDTRIP_SBUILD_TREES:-}")
    echo "Making $(basename "$tarball") with mmdebstrap (once; kept in $tarball_store)" >&2
    # setsid, as a stopped mmdebstrap hangs up its whole process group and would change the scripts' status
    # on a signal; in the background, so that the trap runs at once on a signal. It starts with the standard
    # descriptors alone, as its download hook hands its pipe's number to dash, which takes none above 9, and
    # this lock and a caller's open files (CTest's logs) would push the pipe there.
    (
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            [ "$fd" -le 2 ] || exec {fd}>&-
        done
        TMPDIR=$made exec setsid mmdebstrap --mode=unshare "$@" "$(release_codename)" "$made/$(basename "$tarball")" \
            "deb $(archive_mirror) $(release_codename) main"
    ) >"$tarball.log" 2>&1 &
    if ! wait "$!"; then
        # mmdebstrap's own errors, and a hook's tool's (tar's "Cannot open: Permission denied").
        grep -E '^E: |^[a-z0-9_.-]+: .*([Ee]rror|[Cc]annot|denied|failed|not found)' "$tarball.log" | head -n 8 >&2
        echo "mmdebstrap failed; its log is $tarball.log" >&2
        exit "$status_failed"
    fi
    mv "$made/$(basename "$tarball")" "$tarball.part" && mv "$tarball.part" "$tarball" &&
        printf '%s\n' "$record" >"$tarball.txt"
)

# Hooks that let dpkg skip syncing to disk while a tarball is made, as a half-made one is never kept, but not
# in the tarball; given after the other hooks, as mmdebstrap runs each kind in order, they wrap every install.
# shellcheck disable=SC2016
unsynced_dpkg=(--setup-hook='mkdir -p "$1/etc/dpkg/dpkg.cfg.d" && echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/unsynced-while-made"'
    --customize-hook='rm "$1/etc/dpkg/dpkg.cfg.d/unsynced-while-made"')

# Prints, one mmdebstrap option a line, the machine's apt settings for reaching the archive, which a system
# made from it needs too.
archive_settings() {
    apt-config dump --format '%f "%v";%n' |
        grep -E '^Acquire::(Check-Valid-Until|Check-Date|Retries|(https?|ftp)::Proxy)' | sed 's/^/--aptopt=/'
}

# Prints the path of this release's base tarball, made first if missing or made for another release or
# archive. Its sources are the release's suite alone, as the security archive lacks some architectures
# (armel) and a cross build's C library must match the machine's; of the machine's apt it takes only the
# settings for reaching the archive, as its hooks need the machine's programs. piuparts takes only gzip.
base_tarball() {
    local tarball options
    tarball=$tarball_store/$(release_codename)-$(dpkg --print-architecture).tar.gz
    mapfile -t options < <(archive_settings)
    kept_tarball "$tarball" "$(release_codename) $(archive_mirror)" --variant=buildd "${unsynced_dpkg[@]}" "${options[@]}" || return
    printf '%s\n' "$tarball"
}

# Makes the build tarball of the host given unless it is kept: the base tarball (for another host, the
# machine's own build tarball) with the build dependencies and sbuild's own installed as sbuild would, so
# that a build installs nothing, and apt's lists kept for sbuild to refresh; remade when the tarball it
# starts from or debian/control changes. Returns status_not_here (skip_reason says why) when apt cannot
# install them from this machine's archive.
build_tarball() {
    local host=$1 native base tarball profiles="" extras=fakeroot status=0 reason unmet start
    native=$(dpkg --print-architecture)
    tarball=$(build_tarball_path "$host")
    if [ "$host" = "$native" ]; then
        base=$(base_tarball) || return
    else
        # A cross build's system is the machine's own build system with the cross tools and the host's
        # libraries added, as that one holds most of what the cross build needs.
        build_tarball "$native" || return
        base=$(build_tarball_path "$native")
        profiles=cross,nocheck
        extras="fakeroot:native, crossbuild-essential-$host:native, libc-dev, libstdc++-dev"
    fi
    # The hooks are shell lines that mmdebstrap runs, reading these variables there. They run as a
    # subordinate id, which may not enter the user's home, so the files of the clone go in by mmdebstrap's
    # upload, which reads them as the user, by paths relative to the clone that hold no space.
    start=$(basename "$base")
    # shellcheck disable=SC2016
    ROUNDTRIP_START=$start ROUNDTRIP_HOST=$host ROUNDTRIP_PROFILES=$profiles ROUNDTRIP_EXTRAS=$extras \
        kept_tarball "$tarball" "$(cat "$base.txt") $(sha256sum <debian/control | cut -d' ' -f1)" \
        --variant=custom --skip=update --skip=cleanup/apt/lists \
        --setup-hook="upload ${base#"$project_root/"} /$start" \
        --setup-hook='tar -C "$1" --exclude="./dev/*" -xf "$1/$ROUNDTRIP_START" && rm "$1/$ROUNDTRIP_START"' \
        --customize-hook='mkdir -p "$1/tmp/needs/package/debian" "$1/tmp/needs/sbuild/debian"' \
        --customize-hook='upload debian/control /tmp/needs/package/debian/control' \
        --customize-hook='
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

# Exports in ROUNDTRIP_SBUILD_TREES a fresh folder for sbuild's unpacked systems, as many at once as given, and
# for mmdebstrap's while it makes their tarballs, which the caller removes however it ends. It is in memory
# when /dev/shm can take them (1.5 GiB each) and 4 GiB more, as a system unpacks and goes there in two thirds
# of the time and takes no disk.
make_sbuild_trees_folder() {
    local need=$((($1 * 3 + 8) * 512)) parent=/var/tmp options
    options=$(awk '$2 == "/dev/shm" && $3 == "tmpfs" { print "," $4 "," }' /proc/self/mounts | tail -n 1)
    if [[ -w /dev/shm && -n "$options" && "$options" != *,noexec,* ]] &&
        [ "$(df -P -m /dev/shm | awk 'NR == 2 { print $4 }')" -ge "$need" ] &&
        [ "$(awk '$1 == "MemAvailable:" { print int($2 / 1024) }' /proc/meminfo)" -ge "$need" ]; then
        parent=/dev/shm
    fi
    ROUNDTRIP_SBUILD_TREES=$(scratch_folder sbuild "$parent") && export ROUNDTRIP_SBUILD_TREES
}

# Removes the folders given, with the files of subordinate ids a stopped build left, through a user
# namespace that maps those ids when plain rm cannot.
remove_build_folders() {
    rm -rf "$@" 2>/dev/null || unshare --map-auto --map-root-user rm -rf "$@"
}

# Where the build tarball of a host architecture is kept; its mmdebstrap log is beside it, with .log added.
build_tarball_path() {
    printf '%s\n' "$tarball_store/$(release_codename)-$(dpkg --print-architecture)-build-$1.tar.zst"
}

# Builds a source package with sbuild on the build tarball of its host (--host= among the further arguments,
# which go to sbuild), leaving the results, build.log and a .changes for the changelog's distribution in the
# folder given. On failure it prints the log's error lines and returns status_failed, or status_not_here
# (skip_reason says why) when apt cannot install what the build needs. Its resolver installs nothing, as the
# tarball holds the build dependencies, unless the arguments give --build-dep-resolver=apt.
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
