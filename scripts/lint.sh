#!/usr/bin/env bash
# Static checks over the project's own sources, every finding an error: the layout against .clang-format,
# clang-tidy with .clang-tidy and cppcheck over the C++, and shellcheck over every shell file, with no
# pipe into grep -q. Needs the ci, fuzz and bench builds' compile databases, which it configures when
# they are missing.
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
enter_project
install_packages "${program_packages[@]}"
install_packages "${test_packages[@]}" "${analysis_packages[@]}"

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
# The decoder forms target exists only in the 32-bit x86 fuzz build; the replay driver in the test builds.
i386_sources=(fuzz/DecoderFormsFuzz.cpp)
mapfile -t fuzz_sources < <(printf '%s\n' "${sources[@]}" | grep '^fuzz/.*Fuzz\.cpp$' | grep -vxF "${i386_sources[@]}")
mapfile -t bench_sources < <(printf '%s\n' "${sources[@]}" | grep '^bench/.*\.cpp$')
# The coverage build's own sources are compiled in no other build.
mapfile -t coverage_sources < <(printf '%s\n' "${sources[@]}" | grep '^tests/coverage/.*\.cpp$')
# The Win32 side of the platform layer, the stand-in library and the Windows image tests are built only
# for Windows, with MinGW's headers, which clang-tidy does not find by itself: clang-format and cppcheck
# check them, and the Windows builds compile them with every warning as an error.
mapfile -t windows_sources < <(printf '%s\n' "${sources[@]}" | grep -E '(Win32\.cpp|^tests/standin/.*\.cpp|^tests/unit/Windows[A-Za-z]*Test\.cpp)$')
mapfile -t build_sources < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v -E '^(fuzz/.*Fuzz\.cpp|bench/|tests/coverage/)' |
    grep -vxF -f <(printf '%s\n' "${windows_sources[@]}"))

[ -f build/ci/compile_commands.json ] || cmake --preset ci >/dev/null
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null
[ -f build/bench/compile_commands.json ] || cmake --preset bench >/dev/null
[ -f build/coverage/compile_commands.json ] || cmake --preset coverage >/dev/null
# The 32-bit x86 fuzz build is configured here once ./scripts/prepare.sh has readied it (fuzz.sh does too).
if [ ! -f build/fuzz-i386/compile_commands.json ] && [ -f build/sysroots/i386/usr/include/ucl/ucl.h ] &&
    command -v i686-linux-gnu-g++ >/dev/null; then
    cmake --preset fuzz-i386 >/dev/null
fi

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: ${#build_sources[@]} + ${#fuzz_sources[@]} + ${#bench_sources[@]} + ${#coverage_sources[@]} + ${#i386_sources[@]} files"
# Runs clang-tidy on each file given, with the named build's compile database, hiding its tally of
# warnings it suppressed in code that is not the project's.
tidy() {
    local build=$1
    shift
    # xargs answers 123 for any failing clang-tidy; a finding is this script's 1.
    if ! printf '%s\n' "$@" | xargs -P "$jobs" -n 1 clang-tidy --quiet -p "$build" 2>&1 |
        { grep -v '^[0-9]* warnings\? generated\.$' || true; }; then
        echo "clang-tidy: a finding in the sources of $build (above)" >&2
        exit 1
    fi
}
tidy build/ci "${build_sources[@]}"
tidy build/fuzz "${fuzz_sources[@]}"
tidy build/bench "${bench_sources[@]}"
tidy build/coverage "${coverage_sources[@]}"
if [ -f build/fuzz-i386/compile_commands.json ]; then
    tidy build/fuzz-i386 "${i386_sources[@]}"
elif [ "$(dpkg --print-architecture)" != amd64 ]; then
    echo "clang-tidy skipped ${i386_sources[*]}: no 32-bit x86 fuzz build on a $(dpkg --print-architecture) machine"
else
    echo "clang-tidy skipped ${i386_sources[*]}: the 32-bit x86 fuzz build is not readied here (./scripts/prepare.sh fuzz-i386 readies it)"
fi

echo "cppcheck"
# The build defines these per target; the values here only let every configuration be parsed.
cppcheck --std=c++20 --language=c++ --library=googletest --library=posix --library=gnu \
    --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
    --suppress=missingIncludeSystem --quiet -j "$jobs" \
    -I app -I testtext -I console -I tests/support -I tests/shim -I fuzz -I bench \
    -DROUNDTRIP_PROGRAM='"roundtrip"' -DROUNDTRIP_FAULT_SHIM='"shim.so"' \
    -DROUNDTRIP_EXPECTED_DECODER='"decoder"' -DROUNDTRIP_REFERENCE_PROGRAM='""' -DROUNDTRIP_REFERENCE_IS_DEFAULT=0 -DROUNDTRIP_COUNTS_COVERAGE=0 \
    -DROUNDTRIP_SHIM_USABLE=1 -DROUNDTRIP_HAS_DEBUG_INFO=1 -DROUNDTRIP_NM='"nm"' -DROUNDTRIP_ADDR2LINE='"addr2line"' -DROUNDTRIP_ADDR2LINE_OPTIONS='"-f "' \
    -DROUNDTRIP_PROGRAM_LAUNCHER='""' -DROUNDTRIP_PROGRAM_IMAGE='"roundtrip.exe"' -DROUNDTRIP_CHANGELOG='"changelog"' -DROUNDTRIP_FAULTED_PROGRAM='""' -DROUNDTRIP_TARGET_WINDOWS=0 -DROUNDTRIP_IMAGE_BASE=0 \
    --suppress=normalCheckLevelMaxBranches \
    app testtext console tests fuzz bench

# Every shell file the tree holds: the scripts, the checks, CI's entry point and the package's tests, by
# their names or their first lines. .shellcheckrc lets shellcheck follow the files they source.
mapfile -t shell_files < <(git ls-files --cached --others --exclude-standard | while IFS= read -r file; do
    case $file in
        *.sh) printf '%s\n' "$file" ;;
        *) if [ -f "$file" ] && head -n 1 "$file" | grep -E '^#!.*[/ ](ba|da)?sh$' >/dev/null; then printf '%s\n' "$file"; fi ;;
    esac
done)
echo "shellcheck: ${#shell_files[@]} files"
shellcheck -x "${shell_files[@]}"
# grep -q at the end of a pipe ends at its first match, and under pipefail the writer it cuts off fails
# the pipe: a match would read as none (setup.sh's is_one_of).
# The pipe may end its line and grep begin the next.
if awk -v quiet='grep[[:space:]]+(-[a-zA-Z]*q|--quiet)' '
    FNR == 1 { piped = 0 }
    $0 ~ "(^|[^|])\\|[[:space:]]*" quiet || (piped && $0 ~ "^[[:space:]]*" quiet) { print FILENAME ":" FNR ": " $0; found = 1 }
    { piped = $0 ~ /(^|[^|])\|[[:space:]]*$/ }
    END { exit !found }' "${shell_files[@]}"; then
    echo "a pipe ends in grep -q (above): send grep's output to /dev/null instead, or use is_one_of" >&2
    exit "$status_failed"
fi
echo "static checks clean"
