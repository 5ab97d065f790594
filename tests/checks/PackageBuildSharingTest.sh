#!/usr/bin/env bash
# Checks that a package build is shared within a test run only when everything it depends on is the
# same: scripts/debian-tools.sh's sbuild_package, with a stand-in for sbuild first on PATH that counts
# its builds and fails on command, and a build tarball already in place. Each case runs one build after
# a first one and must make it again, or take the first one's packages and log.
# Usage: PackageBuildSharingTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
mkdir -p "$scratch/bin"
cat >"$scratch/bin/sbuild" <<'STANDIN'
#!/usr/bin/env bash
# Stands in for sbuild: counts the build and leaves a package that names it, or fails as asked.
echo build >>"$ROUNDTRIP_TEST_SCRATCH/builds"
[ ! -e "$ROUNDTRIP_TEST_SCRATCH/fail" ] || exit 1
echo "build $(wc -l <"$ROUNDTRIP_TEST_SCRATCH/builds") in $ROUNDTRIP_BUILD_TZ" >roundtrip_1.0.0_amd64.deb
STANDIN
chmod +x "$scratch/bin/sbuild"
export ROUNDTRIP_TEST_SCRATCH=$scratch PATH=$scratch/bin:$PATH
# They work in the source tree, which nothing here writes to.
# shellcheck source=../../scripts/setup.sh
source "$source_dir/scripts/setup.sh" >/dev/null
enter_project
# shellcheck source=../../scripts/debian-tools.sh
source "$source_dir/scripts/debian-tools.sh"
set +e
tarball_store=$scratch/tarballs
# The build tarball is in place, as the test command's set-up leaves it.
build_tarball() { :; }
tarball=$(build_tarball_path "$(dpkg --print-architecture)")
mkdir -p "$tarball_store" && touch "$tarball" && echo record >"$tarball.txt"
echo "Format: 3.0 (native)" >"$scratch/roundtrip_1.0.0.dsc"

builds() { wc -l <"$scratch/builds"; }
# Builds into a fresh folder with the arguments given; prints its package.
build() {
    local out
    out=$(mktemp -d "$scratch/out.XXXXXX")
    sbuild_package "$scratch/roundtrip_1.0.0.dsc" "$out" "$@" >/dev/null 2>&1 || return
    cat "$out/roundtrip_1.0.0_amd64.deb"
}

# Each case: what changes before the second build, and whether that build is made again or taken.
cases=(
    "nothing|taken"
    "the time zone named as the default one|taken"
    "an argument|made"
    "the time zone|made"
    "the locale|made"
    "Debian's build options|made"
    "the source package|made"
    "the build tarball, made again|made"
    "a first build that failed|made"
    "no test run|made"
)
for case in "${cases[@]}"; do
    change=${case%%|*} wanted=${case#*|}
    rm -rf "$scratch/shared" "$scratch/builds" "$scratch/fail" && touch "$scratch/builds"
    export ROUNDTRIP_RUN_RESULTS=$scratch/shared
    [ "$change" != "a first build that failed" ] || touch "$scratch/fail"
    first=$(build --jobs=2)
    rm -f "$scratch/fail"
    arguments=(--jobs=2)
    case $change in
        "the time zone named as the default one") export ROUNDTRIP_BUILD_TZ=UTC ;;
        "an argument") arguments=(--jobs=1) ;;
        "the time zone") export ROUNDTRIP_BUILD_TZ=Pacific/Kiritimati ;;
        "the locale") export ROUNDTRIP_BUILD_LOCALE=C ;;
        "Debian's build options") export DEB_BUILD_OPTIONS=nocheck ;;
        "the source package") echo "Version: 1.0.1" >>"$scratch/roundtrip_1.0.0.dsc" ;;
        "the build tarball, made again") touch -d '+1 minute' "$tarball" ;;
        "no test run") unset ROUNDTRIP_RUN_RESULTS ;;
    esac
    second=$(build "${arguments[@]}") || fail "$change: the second build failed"
    unset ROUNDTRIP_BUILD_TZ ROUNDTRIP_BUILD_LOCALE DEB_BUILD_OPTIONS
    made=$(($(builds) - 1))
    if [ "$wanted" = taken ]; then
        [ "$made" -eq 0 ] || fail "$change: the second build was made again"
        [ "$second" = "$first" ] || fail "$change: the second build's package is not the first's"
    else
        [ "$made" -eq 1 ] || fail "$change: the second build was taken from the first"
        [[ "$second" == "build 2 in "* ]] || fail "$change: the second build's package is the first's"
    fi
    echo "$change: $wanted"
done
