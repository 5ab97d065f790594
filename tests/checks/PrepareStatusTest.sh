#!/usr/bin/env bash
# Checks that prepare.sh exits with the statuses it documents, each case provoked cheaply: in a copy of
# the scripts and the files they read, with stand-ins first on PATH for apt-get, which answers an install
# or a download of the library for another architecture as the case asks, and for dpkg-query, which says
# every package is installed but those the case names, and for sudo, so that a user's run reaches no
# real apt-get either. dpkg's and apt's locks are the scratch folder's, so no package state of this
# machine, nor another apt run on it, changes what the scripts see.
# Usage: PrepareStatusTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
tree=$scratch/tree
mkdir -p "$tree/cmake/toolchains" "$tree/debian" "$scratch/bin" "$scratch/dpkg" "$scratch/apt/lists" "$scratch/apt/archives"
cp -R "$source_dir/scripts" "$tree/"
cp "$source_dir/CMakePresets.json" "$tree/"
cp "$source_dir/cmake/ListPresets.cmake" "$tree/cmake/"
cp "$source_dir/debian/control" "$tree/debian/"
cp "$source_dir/cmake/toolchains/architectures.txt" "$tree/cmake/toolchains/"
printf 'Dir::State::lists "%s/apt/lists/";\nDir::Cache::archives "%s/apt/archives/";\n' "$scratch" "$scratch" >"$scratch/apt.conf"

cat >"$scratch/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
# Stands in for apt-get: updating package lists works; an install answers as ROUNDTRIP_APT_INSTALL says,
# and a download as ROUNDTRIP_APT_DOWNLOAD says.
dry_run=0
for word in "$@"; do
    [ "$word" != -s ] || dry_run=1
done
for word in "$@"; do
    case $word in
        update) exit 0 ;;
        install)
            case ${ROUNDTRIP_APT_INSTALL:-}:$dry_run in
                no-candidate:*)
                    echo "Package wine is not available, but is referred to by another package."
                    echo "E: Package 'wine' has no installation candidate"
                    exit 100
                    ;;
                fails:1) echo "Inst wine (10.0~repack-6 Debian:13/stable [amd64])"; exit 0 ;;
                fails:0) echo "E: Failed to fetch http://archive.invalid/pool/main/w/wine/wine_10.0_all.deb  404  Not Found"; exit 100 ;;
            esac
            ;;
        download)
            case ${ROUNDTRIP_APT_DOWNLOAD:-} in
                fails) echo "E: Failed to fetch http://archive.invalid/pool/main/u/ucl/libucl1_1.03_arm64.deb  404  Not Found" ;;
                missing) echo "E: Unable to locate package libucl1" ;;
            esac
            exit 100
            ;;
    esac
done
echo "E: the stand-in apt-get does not do: $*" >&2
exit 100
STANDIN
write_dpkg_query_standin "$scratch/bin"
# Stands in for sudo, which would run the machine's apt-get from its own secure path: it runs the stand-in.
cat >"$scratch/bin/sudo" <<'STANDIN'
#!/usr/bin/env bash
[ "${1:-}" != -n ] || shift
exec "$@"
STANDIN
chmod +x "$scratch/bin/apt-get" "$scratch/bin/sudo"

wine="wine wine64 googletest"
# Each case: the install's and the download's answers, the packages missing and those with triggers
# pending, the presets named, the status wanted and a line the script must print.
cases=(
    "||||release|0|Presets: release passed"
    "||||nonesuch|2|nonesuch is not a preset of this project"
    "|||man-db|ci|0|Presets: ci passed"
    "|missing|||arm64|3|arm64 skipped: this Debian release has no libucl1 and libucl-dev for arm64"
    "|fails|||arm64|1|arm64 failed: downloading libucl1 and libucl-dev for arm64 failed"
    "|fails|||release arm64|1|Presets: release passed; arm64 failed: downloading"
    "no-candidate||$wine||windows-x64|3|windows-x64 skipped: this Debian release has no installation candidate for wine"
    "fails||$wine||windows-x64|1|windows-x64 failed: apt-get could not install wine wine64 googletest"
)
for case in "${cases[@]}"; do
    IFS='|' read -r install download missing triggers presets wanted line <<<"$case"
    read -r -a names <<<"$presets"
    status=0
    # From another folder, by a relative path, as a user may start it.
    said=$(cd "$scratch" && PATH="$scratch/bin:$PATH" DPKG_ADMINDIR="$scratch/dpkg" APT_CONFIG="$scratch/apt.conf" \
        ROUNDTRIP_APT_INSTALL=$install ROUNDTRIP_APT_DOWNLOAD=$download ROUNDTRIP_DPKG_MISSING=$missing \
        ROUNDTRIP_DPKG_TRIGGERS=$triggers tree/scripts/prepare.sh "${names[@]}" 2>&1) || status=$?
    about="prepare.sh $presets (install ${install:-not asked}, download ${download:-not asked}, missing ${missing:-none}, triggers pending ${triggers:-none})"
    [ "$status" -eq "$wanted" ] || fail "$about: exit $status, not $wanted; it said: $said"
    grep -qF -- "$line" <<<"$said" || fail "$about: no line \"$line\"; it said: $said"
    echo "$about: exit $status"
done
