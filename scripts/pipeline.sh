#!/usr/bin/env bash
# Usage: pipeline.sh RELEASE [SUITE...]   or   pipeline.sh --list
# Runs the jobs of .gitlab-ci.yml for one Debian release (bookworm, trixie or testing), or those of the suites
# named, as GitLab's small hosted Linux runner would: each in a privileged podman container of its own from the
# release's bare image, held to 2 processors and 8 GB, with gitlab-ci-local as the runner and as many jobs at
# once as the machine has two processors and 10 GB of disk for. --list prints every job of the pipeline.
# A run needs root, through sudo for a user who may; --list does not. It installs what it needs, removing
# nothing: Node.js and npm unless the machine has them, gitlab-ci-local under build/pipeline, and for a run
# podman, runc, rsync and mmdebstrap; an image it lacks it makes from Debian's archive. Each job's log, JUnit
# file and artifacts are under build/pipeline/state.
# Exit status: 0 when every job passed; 1 when one failed or the jobs could not start (the last line says
# why); 2 when a name is not a release or suite; 3 when this Debian release lacks a package it needs.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project

# The newest runner that needs no native module, so that Debian 12's Node.js 18 runs it as newer ones do.
runner_version=4.55.0
store=build/pipeline
runner=$store/node_modules/.bin/gitlab-ci-local
read -r -a releases <<<"$(sed -n 's/^ *- RELEASE: \[\(.*\)\]$/\1/p' .gitlab-ci.yml | tr -d ,)"
mapfile -t all_suites < <(./scripts/test.sh --list)

if [ "${1:-}" != --list ]; then
    if [ $# -eq 0 ] || ! is_one_of "$1" "${releases[@]}"; then
        echo "usage: $0 RELEASE [SUITE...] | --list; the releases: ${releases[*]}" >&2
        exit "$status_usage"
    fi
    for name in "${@:2}"; do
        is_one_of "$name" "${all_suites[@]}" && continue
        echo "usage: $0 RELEASE [SUITE...] | --list; $name is not a suite (the suites: ${all_suites[*]})" >&2
        exit "$status_usage"
    done
fi
# --list prints the jobs alone on its output, what it installs first going to the error output; it needs
# only the runner, which a user may install, and a run needs root, through sudo for a user who may.
if [ "${1:-}" = --list ]; then
    exec {listing}>&1 1>&2
elif [ "$(id -u)" -ne 0 ]; then
    can_be_root || { echo "The jobs' containers are privileged, which needs root. As root, run: $0 $*" >&2; exit "$status_failed"; }
    exec sudo "$project_root/scripts/pipeline.sh" "$@"
fi

command -v npm >/dev/null || install_packages nodejs npm || exit
if [ "$("$runner" --version 2>/dev/null)" != "$runner_version" ]; then
    echo "Installing gitlab-ci-local $runner_version with npm under $store"
    npm install --prefix "$store" --no-audit --no-fund --loglevel=error "gitlab-ci-local@$runner_version" >/dev/null ||
        { step_failed "npm could not install gitlab-ci-local $runner_version (above)"; exit "$status_failed"; }
fi
if [ "${1:-}" = --list ]; then
    listed=$("$runner" --list --state-dir "$store/state" 2>"$store/list.log") || { cat "$store/list.log" >&2; exit "$status_failed"; }
    sed -n 's/^\(suite: \[[^]]*\]\).*/\1/p' <<<"$listed" >&"$listing"
    exit "$status_done"
fi
release=$1
install_packages podman runc rsync mmdebstrap || exit
# runc and cgroupfs, as Debian 12's crun and systemd manager cannot run a container on a hybrid cgroup tree;
# no default limits on open files and processes, which a container may not raise above the machine's; and
# the machine's network, which a privileged job could reach anyway, as podman's own bridge needs firewall
# rules (nftables on Debian 13) that a machine may not take.
export CONTAINERS_CONF=$PWD/$store/containers.conf
printf '%s\n' '[containers]' 'default_ulimits = []' 'netns = "host"' '[engine]' 'runtime = "runc"' \
    'cgroup_manager = "cgroupfs"' >"$CONTAINERS_CONF"

# Makes the image named, unless podman has it, as a minimal system of the release given with the packages
# named, from this machine's archive, which may be a dated copy, so its release files' dates are not checked.
make_image() {
    local name=$1 codename=$2 tarball=$store/image.tar
    podman image exists "$name" && return 0
    echo "Making the image $name from Debian's archive"
    rm -f "$tarball"
    mmdebstrap --quiet --variant=minbase ${3:+--include="$3"} --aptopt='Acquire::Check-Valid-Until "false"' \
        "${archive_options[@]}" "$codename" "$tarball" "deb $(archive_mirror) $codename main" &&
        podman import --quiet --change 'CMD ["bash"]' "$tarball" "$name" >/dev/null
    local status=$?
    rm -f "$tarball"
    [ "$status" -eq 0 ] || { step_failed "mmdebstrap or podman could not make the image $name"; exit "$status_failed"; }
}
mapfile -t archive_options < <(archive_settings)
make_image "docker.io/library/debian:$release" "$release" ""
# The runner's own helper, which copies the jobs' files in and out with rsync.
make_image docker.io/firecow/gitlab-ci-local-util "$(release_codename)" rsync

suites=("${@:2}")
[ "${#suites[@]}" -gt 0 ] || suites=("${all_suites[@]}")
at_once=$(($(nproc) / 2))
disk=$(df -P -B 1G "$(podman info --format '{{.Store.GraphRoot}}')" | awk 'NR == 2 { print int($4 / 10) }')
[ "$disk" -ge "$at_once" ] || at_once=$disk
[ "$at_once" -ge 1 ] || at_once=1
# gitlab-ci-local removes a job's containers with one "podman rm -vf" that names some removed already, where
# podman 4.3 then removes none and their volumes stay: a podman in front adds --ignore.
mkdir -p "$store/bin"
# shellcheck disable=SC2016
printf '#!/bin/sh\n[ "$1" != rm ] || { shift; set -- rm --ignore "$@"; }\nexec %q "$@"\n' "$(command -v podman)" \
    >"$store/bin/podman"
chmod +x "$store/bin/podman"
jobs=()
for name in "${suites[@]}"; do jobs+=("suite: [$release,$name]"); done
# What the runner leaves of a job when it is stopped, or at times of its last: the job's volumes, by the names
# the runner gives them (": [", "," and "]" in base64), and the containers that use them.
remove_leftovers() {
    local volume
    podman volume ls -q | grep -E "^gcl-suiteOiBb$release""LA($(IFS='|' && echo "${suites[*]}"))XQ-[0-9]+-(build|tmp)\$" |
        while read -r volume; do
            podman ps -aq --filter "volume=$volume" | xargs -r podman rm -f >/dev/null
            podman volume rm -f "$volume" >/dev/null
        done
}
# However the run ends, leaving its status as it was: after a clean run there is nothing to remove.
trap 'remove_leftovers || true' EXIT
echo "Running ${#jobs[@]} jobs of $release, $at_once at once"
# The container's quota holds a job to two processors, but nproc would read the machine's, where GitLab's
# runner shows two.
PATH=$PWD/$store/bin:$PATH "$runner" --state-dir "$store/state" --container-executable podman \
    --container-emulate saas-linux-small --privileged --variable OMP_NUM_THREADS=2 --concurrency "$at_once" \
    --no-artifacts-to-source --timestamps "${jobs[@]}" || exit "$status_failed"
