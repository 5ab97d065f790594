# shellcheck shell=bash
# Its variables and functions come from setup.sh, which every script sources first, and it sets what the
# scripts that source it read:
# shellcheck disable=SC2034,SC2154
# Sourced after setup.sh: throwaway chroots of this machine's own Debian release, in which the Debian
# checks and the other architectures' package builds install what they need, so that this machine's own
# packages and architectures stay as they are. Each is unpacked afresh from one base, made once by
# debootstrap and kept under build/chroots while it fits the release and the archive.

chroot_store=$PWD/build/chroots

# A fresh folder for a chroot or what one reads, on a path without spaces, which debootstrap and apt's
# source lines cannot take and a clone's folder may hold; open to all, as a chroot's own users (apt's,
# man-db's) must reach their files.
scratch_folder() {
    local folder
    folder=$(mktemp -d "/var/tmp/roundtrip-$1.XXXXXX") && chmod 0755 "$folder" && printf '%s\n' "$folder"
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

# Says whether chroots can be made here, returning status_not_here with the reason in skip_reason when
# not: root, and debootstrap installable (status_failed when its install failed).
can_make_chroots() {
    if [ "$(id -u)" -ne 0 ]; then
        skip "making a chroot (debootstrap, chroot, mounts) needs root, and this script runs as $(id -un)"
        return "$status_not_here"
    fi
    if [ -z "$(release_codename)" ] || [ -z "$(archive_mirror)" ]; then
        skip "this machine's release or its Debian archive cannot be read from /etc/os-release and apt's sources"
        return "$status_not_here"
    fi
    install_or_say_why debootstrap
}

# Prints the path of the base tarball of this release, making it first when it is missing or was made
# for another release or archive. The tarball is written last, so a half-made base is never kept.
base_chroot() {
    local codename mirror record base made script
    codename=$(release_codename)
    mirror=$(archive_mirror)
    base=$chroot_store/$codename-$(dpkg --print-architecture).tgz
    record="$codename $mirror"
    if [ -f "$base" ] && [ "$(cat "$base.txt" 2>/dev/null)" = "$record" ]; then
        printf '%s\n' "$base"
        return 0
    fi
    mkdir -p "$chroot_store"
    made=$(scratch_folder base)
    # An older debootstrap knows no script for a newer release; testing bootstraps as unstable does.
    script=/usr/share/debootstrap/scripts/$codename
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    echo "Making a $codename chroot with debootstrap (once; kept in $base)" >&2
    if ! debootstrap --variant=minbase "$codename" "$made" "$mirror" "$script" >"$chroot_store/debootstrap.log" 2>&1; then
        tail -n 5 "$chroot_store/debootstrap.log" >&2
        rm -rf "$made"
        echo "debootstrap failed; its log is $chroot_store/debootstrap.log" >&2
        return 1
    fi
    # The machine's own sources and its settings for reaching the archive, so the chroot gets the same
    # packages, security updates included.
    rm -f "$made/etc/apt/sources.list"
    cp /etc/apt/sources.list "$made/etc/apt/" 2>/dev/null || true
    find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) -exec cp -t "$made/etc/apt/sources.list.d" {} +
    grep -l 'Acquire::' /etc/apt/apt.conf.d/* 2>/dev/null | xargs -r cp -t "$made/etc/apt/apt.conf.d"
    tar -C "$made" -czf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$made"
    printf '%s\n' "$record" >"$base.txt"
    printf '%s\n' "$base"
}

# Unpacks a fresh chroot from the base into the given folder and mounts what programs in it need; the
# mounts see the machine's /dev but send nothing back to it. Every chroot keeps the packages apt downloads
# in one folder under build/chroots, so that a second run downloads nothing again.
open_chroot() {
    local folder=$1 base
    base=$(base_chroot) || return 1
    mkdir -p "$folder" "$chroot_store/archives"
    tar -C "$folder" -xzf "$base"
    cp /etc/resolv.conf "$folder/etc/resolv.conf" 2>/dev/null || true
    mount --rbind /dev "$folder/dev"
    mount --make-rslave "$folder/dev"
    mount -t proc proc "$folder/proc"
    mount --bind "$chroot_store/archives" "$folder/var/cache/apt/archives"
}

# Unmounts what open_chroot mounted and removes the chroot.
close_chroot() {
    local folder=$1
    [ -d "$folder" ] || return 0
    umount "$folder/var/cache/apt/archives" 2>/dev/null || true
    umount -R "$folder/proc" 2>/dev/null || true
    umount -R "$folder/dev" 2>/dev/null || true
    if grep -q " $folder/" /proc/self/mounts; then
        echo "Left $folder in place: something is still mounted under it" >&2
        return 1
    fi
    rm -rf "$folder"
}

# Runs a command as root in the chroot, with Debian's non-interactive front end.
in_chroot() {
    local folder=$1
    shift
    chroot "$folder" /usr/bin/env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}
