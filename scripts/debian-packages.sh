#!/usr/bin/env bash
# Builds this working tree's Debian source package, then with sbuild the source and binary packages,
# unsigned, into OUT_DIR (emptied first) with sbuild's build.log; --checks adds lintian (down to its
# informational tags), autopkgtest and, as root, piuparts, reported in build.log's closing summary.
# Installs sbuild and adds the user's subordinate ids where missing, but not the checks' tools
# (scripts/debian-checks.sh).
# Usage: debian-packages.sh OUT_DIR [--checks] [SBUILD_OPTION...]
# Exit status: 0 built, whatever the checks found; 3 when sbuild cannot run here (with a message saying
# why); 1 when the build or a step before it failed.
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
prepare_package_tools || exit
version=$(dpkg-parsechangelog --show-field Version)
find "$out" -mindepth 1 -delete
# A folder of its own, whose path holds nothing that sbuild's and Debian's compiler flags could not carry.
work=$(mktemp -d)
make_sbuild_trees_folder 1
trap 'remove_build_folders "$work" "$ROUNDTRIP_SBUILD_TREES"' EXIT
tree=$work/roundtrip-$version
mkdir -p "$tree" "$work/results"

# The files git has, as the working tree holds them; without git, everything but the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    tree_files | xargs -0 cp --parents -t "$tree"
else
    tar --exclude=./build --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
fi
(cd "$work" && dpkg-source --build "roundtrip-$version") >"$out/source.log" 2>&1 ||
    { cat "$out/source.log" >&2; echo "dpkg-source could not build the source package" >&2; exit "$status_failed"; }
rm -f "$out/source.log"

options=(--source)
if [ "${1:-}" = --checks ]; then
    shift
    # lintian, which sbuild installs through its apt resolver, fails on any tag but the standards version,
    # which an older release's lintian judges. autopkgtest-virt-unshare hands the tarball's path to a shell
    # unquoted, hence a link on the spaceless work path; piuparts has no unshare mode and needs root.
    tarball=$(base_tarball)
    ln -s "$tarball" "$work/base.tar.gz"
    options+=(--build-dep-resolver=apt --run-lintian
        --lintian-opts="--display-level=>=info --fail-on=error,warning,info --suppress-tags=newer-standards-version,out-of-date-standards-version"
        --run-autopkgtest "--autopkgtest-opt=--setup-commands=apt-get -q update"
        --autopkgtest-opts="-- unshare --release $(release_codename) --arch $(dpkg --print-architecture) --tarball $work/base.tar.gz")
    [ "$(id -u)" -ne 0 ] || options+=(--run-piuparts "--piuparts-opt=--basetgz=$work/base.tar.gz"
        "--piuparts-opt=--distribution=$(release_codename)" "--piuparts-opt=--mirror=$(archive_mirror) main")
fi
status=0
sbuild_package "$work/roundtrip_$version.dsc" "$work/results" "${options[@]}" --jobs="$jobs" "$@" || status=$?
mv "$work/results/build.log" "$out/"
[ "$status" -eq 0 ] || { echo "sbuild could not build the packages (above); its whole log is $out/build.log" >&2; exit "$status_failed"; }
# The source package as sbuild built it, which its .changes lists.
find "$work/results" -maxdepth 1 -type f -exec mv -t "$out" {} +
