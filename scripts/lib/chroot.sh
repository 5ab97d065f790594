# shellcheck shell=bash
# Its variables and functions come from setup.sh and debian-tools.sh, which a script sources first:
# shellcheck disable=SC2154
# Sourced after debian-tools.sh: a throwaway system, unpacked from the package builds' base tarball, in
# which the documents' suite runs the README's lines as a user types them, as root on a system without
# sudo; Debian's tools test packages, not a reader's command lines, so this one stays. Its commands run
# with its root pivoted to it in mount and process namespaces of their own, not in a chroot, as the
# kernel makes no user namespace for a chrooted process and the package builds need one.

# Says whether chroots can be made here, returning status_not_here with the reason in skip_reason when
# not: root, the tools that make the base tarball, and pivot_root, which Debian testing's util-linux
# leaves to util-linux-extra.
can_make_chroots() {
    if [ "$(id -u)" -ne 0 ]; then
        skip "making a chroot (chroot, mounts) needs root, and this script runs as $(id -un)"
        return "$status_not_here"
    fi
    prepare_package_tools || return
    command -v pivot_root >/dev/null || install_or_say_why util-linux-extra
}

# Unpacks a fresh chroot from the base tarball into the given folder and mounts what programs in it
# need; the mounts see the machine's /dev but send nothing back to it.
open_chroot() {
    local folder=$1 base
    base=$(base_tarball) || return 1
    mkdir -p "$folder"
    tar -C "$folder" -xzf "$base"
    cp /etc/resolv.conf "$folder/etc/resolv.conf" 2>/dev/null || true
    mount --rbind /dev "$folder/dev"
    mount --make-rslave "$folder/dev"
    mount -t proc proc "$folder/proc"
}

# Unmounts what open_chroot mounted and removes the chroot.
close_chroot() {
    local folder=$1
    [ -d "$folder" ] || return 0
    umount -R "$folder/proc" 2>/dev/null || true
    umount -R "$folder/dev" 2>/dev/null || true
    if grep -q " $folder/" /proc/self/mounts; then
        echo "Left $folder in place: something is still mounted under it" >&2
        return 1
    fi
    rm -rf "$folder"
}

# Runs a command as root in the system, with Debian's non-interactive front end; the folders named in
# chroot_binds, each a machine's folder followed by its place in the system, are bound there first, for
# that command alone.
chroot_binds=()
in_chroot() {
    local folder=$1
    shift
    # The lines of the shell in the namespaces, which expands them there. A system made from Debian 13's
    # base tarball has no mount or umount of its own, so every mount is made before its root is moved in,
    # and the old root is let go by this machine's umount.
    # shellcheck disable=SC2016
    unshare --mount --pid --fork --propagation private /bin/bash -c '
        root=$1 count=$2 umount=$(command -v umount)
        shift 2
        mount --rbind "$root" "$root" && mount -t sysfs sys "$root/sys" && mount -t proc proc "$root/proc" || exit 125
        while [ "$count" -gt 0 ]; do
            mkdir -p "$root$2" && mount --bind "$1" "$root$2" || exit 125
            shift 2
            count=$((count - 2))
        done
        cd "$root" && mkdir -p mnt && pivot_root . mnt && "/mnt$umount" -l /mnt || exit 125
        exec /usr/bin/env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"' enter "$folder" "${#chroot_binds[@]}" \
        "${chroot_binds[@]}" "$@"
}
