#!/usr/bin/env bash
# Checks that prepare.sh exits with the statuses it documents, each case provoked cheaply: in a copy of
# the scripts and the files they read, with a stand-in apt-get first on PATH that answers a download of
# the library for another architecture as the case asks. The machine's packages must be those of the ci
# preset already, so that nothing is installed.
# Usage: PrepareStatusTest.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
source_dir=$1
tree=$scratch/tree
mkdir -p "$tree/cmake/toolchains" "$tree/debian" "$scratch/bin"
cp -R "$source_dir/scripts" "$tree/"
cp "$source_dir/CMakePresets.json" "$tree/"
cp "$source_dir/debian/control" "$tree/debian/"
cp "$source_dir/cmake/toolchains/architectures.txt" "$tree/cmake/toolchains/"

cat >"$scratch/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
# Stands in for apt-get: updating package lists works; a download answers as ROUNDTRIP_APT_DOWNLOAD says.
for word in "$@"; do
    case $word in
        update) exit 0 ;;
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
chmod +x "$scratch/bin/apt-get"

# Each case: the download's answer, the presets named, the status wanted and a line the script must print.
cases=(
    "|release|0|Ready: release"
    "|nonesuch|2|nonesuch is no preset of this project"
    "missing|arm64|3|arm64 cannot be readied here: this Debian release has no libucl1 and libucl-dev for arm64"
    "fails|arm64|1|arm64 failed: downloading libucl1 and libucl-dev for arm64 failed"
    "fails|release arm64|1|Ready: release; failed: arm64"
)
for case in "${cases[@]}"; do
    IFS='|' read -r download presets wanted line <<<"$case"
    read -r -a names <<<"$presets"
    status=0
    said=$(cd "$tree" && PATH="$scratch/bin:$PATH" ROUNDTRIP_APT_DOWNLOAD=$download ./scripts/prepare.sh "${names[@]}" 2>&1) ||
        status=$?
    [ "$status" -eq "$wanted" ] || fail "prepare.sh $presets, download $download: exit $status, not $wanted; it said: $said"
    grep -qF -- "$line" <<<"$said" || fail "prepare.sh $presets, download $download: no line \"$line\"; it said: $said"
    echo "prepare.sh $presets (download ${download:-not asked}): exit $status"
done
