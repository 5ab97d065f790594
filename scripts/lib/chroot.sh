# shellcheck shell=bash
# Its variables and functions come from setup.sh and debian-tools.sh, loaded before it:
# shellcheck disable=SC2154
# A throwaway system from the base tarball, where the documents' suite runs the README's lines as root
# without sudo; its commands run under pivot_root in namespaces of their own, not in a chroot, as the kernel
# makes no user namespace for a chrooted process and the package builds need one.

# Readies the package tools and pivot_root (Debian testing moved it to util-linux-extra) for chroots, which
# need root; returns status_not_here (skip_reason says why) when they cannot be made here.
can_make_chroots() {
    if [ "$(id -u)" -ne 0 ]; then
        skip "making the documents' throwaway systems (mounts, pivot_root) needs root, and this runs as $(id -un)"
        return "$status_not_here"
    fi
    prepare_package_tools || return
    command -v pivot_root >/dev/null || install_packages util-linux-extra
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

# Runs a command as root in the system given, binding for it alone the pairs in chroot_binds: a machine's
# folder, then its place in the system.
chroot_binds=()
in_chroot() {
    local folder=$1
    shift
    # Expanded by the shell in the namespaces; as Debian 13's base tarball has no mount or umount, every
    # mount comes before pivot_root, and the machine's umount lets the old root go.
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
