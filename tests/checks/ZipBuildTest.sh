#!/usr/bin/env bash
# Checks that a Windows zip's program builds as scripts/package.sh builds it on a machine without Wine,
# which a build without tests does not need: in a copy of the working tree, with a PATH that holds every
# program of this machine's but Wine's. First the zip's preset configures; then, over a tree whose first
# configure stopped in CMake's compiler checks, the scripts' build of the preset must start afresh and
# succeed, where CMake alone would trust the half-made cache and stop.
# Usage: ZipBuildTest.sh SOURCE_DIR TARGET SYSROOT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1 target=$2 sysroot=$3
preset=windows-$target-release

# This machine's programs, Wine's left out.
bin=$scratch/bin
mkdir -p "$bin"
IFS=: read -r -a folders <<<"$PATH"
for folder in "${folders[@]}"; do
    for program in "$folder"/*; do
        name=$(basename "$program")
        [[ "$name" != wine* ]] || continue
        [ -e "$bin/$name" ] || [ ! -x "$program" ] || ln -s "$program" "$bin/$name"
    done
done
PATH=$bin command -v wine >/dev/null && fail "wine is still on the PATH without Wine: the check itself is broken"

tree="$scratch/a zip's tree"
mkdir -p "$tree/build/sysroots"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done) |
    (cd "$source_dir" && xargs -0 cp --parents -t "$tree")
ln -s "$sysroot" "$tree/build/sysroots/windows-$target"
cd "$tree"

said=$(PATH=$bin cmake --preset "$preset" 2>&1) || { tail -n 20 <<<"$said" >&2; fail "$preset does not configure without Wine"; }
echo "$preset configures without Wine"

# Given a compiler option that no compiler takes, the first configure stops in CMake's compiler checks,
# as one stopped by Wine's absence did before the zip's build needed none, and keeps the option and the
# checks' half-made results in its cache.
rm -rf "build/$preset"
if said=$(PATH=$bin cmake --preset "$preset" -DCMAKE_CXX_FLAGS=--no-such-option 2>&1); then
    fail "the build with an unknown compiler option configured, so no half-made tree was left: the check itself is broken"
fi
if ! grep -F "not able to compile a simple test program" <<<"$said" >/dev/null || [ -f "build/$preset/build.ninja" ]; then
    fail "the first configure did not stop in the compiler checks: the check itself is broken"
fi
# shellcheck disable=SC2016
said=$(PATH=$bin bash -c 'source scripts/lib/setup.sh >/dev/null && build_preset "$1"' build "$preset" 2>&1) ||
    { tail -n 20 <<<"$said" >&2; fail "$preset does not build again over a tree whose compiler checks stopped half-way"; }
[ -f "build/$preset/app/roundtrip.exe" ] || fail "the build again made no roundtrip.exe"
echo "$preset builds again, afresh, over a tree whose compiler checks stopped half-way"
