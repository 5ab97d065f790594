#!/usr/bin/env bash
# Configures and builds the program from a source folder, into a build folder, and against a sysroot whose
# paths hold spaces, with this build's toolchain, and checks the program writes this build's report: a
# clone may lie wherever a user puts it.
# Usage: SpacedFolderTest.sh SOURCE_DIR BUILT_PROGRAM [TOOLCHAIN_FILE ARCHITECTURE SYSROOT]
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1 built=$2 toolchain=${3:-} architecture=${4:-} sysroot=${5:-}

spaced="$scratch/my dir/round trip"
mkdir -p "$spaced"
ln -s "$source_dir" "$spaced/source tree"
options=(-DCMAKE_BUILD_TYPE=Release -DROUNDTRIP_BUILD_TESTS=OFF)
if [ -n "$toolchain" ]; then
    ln -s "$sysroot" "$spaced/sys root"
    options+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DROUNDTRIP_ARCH=$architecture" "-DROUNDTRIP_SYSROOT=$spaced/sys root")
fi
cmake -S "$spaced/source tree" -B "$spaced/build tree" "${options[@]}" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configuring in a folder with spaces failed"; }
cmake --build "$spaced/build tree" --target roundtrip --parallel 4 >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "building in a folder with spaces failed"; }
expect_same_report "$spaced/build tree/app/roundtrip" "$built"
echo "configured, built and ran in $spaced"
