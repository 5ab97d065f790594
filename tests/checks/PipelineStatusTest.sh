#!/usr/bin/env bash
# Checks that pipeline.sh exits with the statuses it documents and removes what the runner leaves of its
# jobs, each case provoked cheaply: in a copy of the scripts and the files they read, with a stand-in
# runner installed where the script keeps it, which ends as the case asks and may leave a job's volume, and
# stand-ins first on PATH for podman, which has every image and keeps volumes in a file, for df, which
# gives 33 GB free, and for dpkg-query, which says every package is installed. Run as root, as a run
# needs it.
# Usage: PipelineStatusTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
[ "$(id -u)" -eq 0 ] || { echo "skipped: a run of pipeline.sh needs root"; exit 77; }
tree=$scratch/tree
runner=$tree/build/pipeline/node_modules/.bin/gitlab-ci-local
mkdir -p "$tree/cmake/toolchains" "$scratch/bin" "$(dirname "$runner")"
cp -R "$source_dir/scripts" "$tree/"
cp "$source_dir/.gitlab-ci.yml" "$tree/"
cp "$source_dir/cmake/toolchains/architectures.txt" "$tree/cmake/toolchains/"
export ROUNDTRIP_VOLUMES=$scratch/volumes

cat >"$runner" <<'STANDIN'
#!/usr/bin/env bash
# Stands in for gitlab-ci-local 4.55.0: it lists two jobs, and a run leaves the volume ROUNDTRIP_LEAVE
# names and ends with ROUNDTRIP_RUNNER_STATUS.
case $1 in
    --version) echo 4.55.0 ;;
    --list) printf '%s\n' "name  description  stage" "suite: [bookworm,ci]  test" "suite: [bookworm,lint]  test" ;;
    *)
        [ -z "${ROUNDTRIP_LEAVE:-}" ] || echo "$ROUNDTRIP_LEAVE" >>"$ROUNDTRIP_VOLUMES"
        exit "${ROUNDTRIP_RUNNER_STATUS:-0}"
        ;;
esac
STANDIN
cat >"$scratch/bin/podman" <<'STANDIN'
#!/usr/bin/env bash
# Stands in for podman: every image exists, volumes are the lines of ROUNDTRIP_VOLUMES, no container uses
# one.
case "$1 ${2:-}" in
    "image exists") exit 0 ;;
    "info "*) dirname "$ROUNDTRIP_VOLUMES" ;;
    "volume ls") cat "$ROUNDTRIP_VOLUMES" 2>/dev/null || true ;;
    "volume rm") grep -vxF -- "${*: -1}" "$ROUNDTRIP_VOLUMES" >"$ROUNDTRIP_VOLUMES.new"; mv "$ROUNDTRIP_VOLUMES.new" "$ROUNDTRIP_VOLUMES" ;;
    "ps "*) ;;
    *) echo "the stand-in podman does not do: $*" >&2; exit 125 ;;
esac
STANDIN
# Stands in for df -P -B 1G: 33 GB free, which takes three jobs of 10 GB, not four.
cat >"$scratch/bin/df" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "Filesystem 1073741824-blocks Used Available Capacity Mounted on" "/dev/standin 100 67 33 67% /"
STANDIN
write_dpkg_query_standin "$scratch/bin"
chmod +x "$runner" "$scratch/bin/podman" "$scratch/bin/df"

left="gcl-suiteOiBbbookwormLAlintXQ-4711-build"
other="gcl-suiteOiBbtrixieLAlintXQ-4712-build"
# Each case: the arguments, the runner's status, the volume a run leaves, the status wanted and a line the
# script must print.
cases=(
    "bookworm lint|0||0|Running 1 jobs of bookworm, 3 at once"
    "bookworm|1||1|Running 21 jobs of bookworm"
    "bookworm ci lint|0|$left|0|Running 2 jobs of bookworm"
    "sid|0||2|the releases: bookworm trixie testing"
    "bookworm nosuch|0||2|nosuch is not a suite"
    "--list|0||0|suite: [bookworm,lint]"
)
for case in "${cases[@]}"; do
    IFS='|' read -r arguments runner_status leave wanted line <<<"$case"
    read -r -a words <<<"$arguments"
    # Another release's volume, which a pipeline beside this one may be using, must stay.
    echo "$other" >"$ROUNDTRIP_VOLUMES"
    status=0
    # Sixteen processors, as nproc reads OMP_NUM_THREADS: the disk, not they, sets how many jobs run at once.
    said=$(cd "$scratch" && PATH="$scratch/bin:$PATH" OMP_NUM_THREADS=16 ROUNDTRIP_RUNNER_STATUS=$runner_status ROUNDTRIP_LEAVE=$leave \
        tree/scripts/pipeline.sh "${words[@]}" 2>&1) || status=$?
    about="pipeline.sh $arguments (the runner ending with $runner_status${leave:+, leaving $leave})"
    [ "$status" -eq "$wanted" ] || fail "$about: exit $status, not $wanted; it said: $said"
    grep -qF -- "$line" <<<"$said" || fail "$about: no line \"$line\"; it said: $said"
    [ "$(cat "$ROUNDTRIP_VOLUMES")" = "$other" ] || fail "$about: the volumes left are $(tr '\n' ' ' <"$ROUNDTRIP_VOLUMES")"
    echo "$about: exit $status"
done
