#!/usr/bin/env bash
# Static checks over the project's own sources, every finding an error: the layout against .clang-format,
# clang-tidy with .clang-tidy and cppcheck over the C++, and shellcheck over every shell file, with no
# pipe into grep -q; clang-tidy and cppcheck read the compile databases of builds it configures in build/lint.
# Usage: lint.sh
# Exit status: 0 clean; 1 a finding, or a tracked C++ file that no build compiles.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
install_packages "${program_packages[@]}" "${test_packages[@]}" "${analysis_packages[@]}"

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# Each file is checked in the first of these builds that compiles it: the Windows ones alone compile the Win32
# side, fuzz-i386 the decoder forms target. prepared says whether ./scripts/prepare.sh has prepared a build.
builds=(ci coverage bench fuzz-i386 windows-x64 windows-x86)
prepared() {
    case $1 in
        fuzz-i386) [ -f build/sysroots/i386/usr/include/ucl/ucl.h ] && command -v i686-linux-gnu-g++ >/dev/null ;;
        windows-*) [ -f "build/sysroots/$1/lib/libucl.dll.a" ] && [ -f build/sysroots/wine/roundtrip-wine.txt ] ;;
        *) true ;;
    esac
}
# Only the files git has are checked: a database also names GoogleTest's sources and a tree's own files.
declare -A unchecked=()
while IFS= read -r file; do unchecked[$file]=1; done < <(git ls-files --cached --others --exclude-standard -- '*.cpp')

# What run-clang-tidy and clang-tidy print besides the findings.
tidy_noise='^$|^(\[ *[0-9]+/[0-9]+\].* )?clang-tidy |^Running clang-tidy for |^[0-9]+ warnings? generated\.$'
absent=()
for build in "${builds[@]}"; do
    if ! prepared "$build"; then
        absent+=("$build")
        continue
    fi
    # A tree of its own, which no other build's run changes while it is read.
    tree=build/lint/$build
    configure_preset "$tree" "$build" >/dev/null
    # The files its database names, which CMake writes one to a line.
    files=()
    while IFS= read -r file; do
        file=${file#"$PWD/"}
        [ -z "${unchecked[$file]:-}" ] || { files+=("$file"); unset "unchecked[$file]"; }
    done < <(sed -n 's/^  "file": "\(.*\)",\{0,1\}$/\1/p' "$tree/compile_commands.json")
    [ "${#files[@]}" -gt 0 ] || continue

    tidy_options=()
    cppcheck_options=(--library=posix --library=gnu)
    if [[ $build == windows-* ]]; then
        # LLVM 14's clang aimed at MinGW misses Debian's MinGW C++ headers, whose folders the build's compiler
        # names; cppcheck 2.10 stops at the library header's #error unless given MinGW's limits.h by path.
        compiler=$(sed -n '/^  "command": "/{s/^  "command": "\([^ ]*\) .*/\1/p;q}' "$tree/compile_commands.json")
        triplet=$("$compiler" -dumpmachine)
        headers=$("$compiler" -print-file-name=include/c++)
        for folder in "$headers" "$headers/$triplet" "$headers/backward"; do
            tidy_options+=(-extra-arg="-stdlib++-isystem$folder")
        done
        tidy_options+=(-extra-arg="--target=$triplet")
        cppcheck_options=(--library=windows --include="/usr/$triplet/include/limits.h")
    fi
    # run-clang-tidy takes regular expressions of the files' paths.
    mapfile -t patterns < <(printf '%s\n' "${files[@]/#/$PWD/}" | sed 's/[][\\.*^$+?(){}|]/\\&/g; s/^/^/; s/$/$/')
    echo "clang-tidy and cppcheck with the $build build's compile database: ${#files[@]} file$([ "${#files[@]}" -eq 1 ] || echo s)"
    # Unless told, Debian's run-clang-tidy runs its own LLVM's versioned clang-tidy, not the unversioned one
    # that the analysis packages install.
    if ! run-clang-tidy -clang-tidy-binary clang-tidy -quiet -j "$jobs" -p "$tree" "${tidy_options[@]}" \
        "${patterns[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | { grep -v -E "$tidy_noise" || true; }; then
        echo "clang-tidy: a finding in the sources of the $build build (above)" >&2
        exit "$status_failed"
    fi
    if ! cppcheck --project="$tree/compile_commands.json" "${files[@]/#/--file-filter=}" --library=googletest \
        "${cppcheck_options[@]}" --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
        --suppress=missingIncludeSystem --suppress=normalCheckLevelMaxBranches --quiet -j "$jobs"; then
        echo "cppcheck: a finding in the sources of the $build build (above)" >&2
        exit "$status_failed"
    fi
done
for build in "${absent[@]}"; do
    if [ "$(dpkg --print-architecture)" != amd64 ]; then
        echo "clang-tidy and cppcheck skipped the $build build: it is not available on a $(dpkg --print-architecture) machine"
    else
        echo "clang-tidy and cppcheck skipped the $build build: it is not prepared here (./scripts/prepare.sh $build prepares it)"
    fi
done
if [ "${#unchecked[@]}" -gt 0 ]; then
    if [ "${#absent[@]}" -eq 0 ]; then
        echo "no build compiles ${!unchecked[*]}, so neither clang-tidy nor cppcheck checked it" >&2
        exit "$status_failed"
    fi
    echo "clang-tidy and cppcheck skipped ${!unchecked[*]}: no build prepared here compiles it"
fi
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
# Under pipefail, grep -q ending a pipe fails it when it cuts off the writer at its first match, so a match
# reads as none (setup.sh's is_one_of); the pipe may end one line and grep begin the next.
if awk -v quiet='grep[[:space:]]+(-[a-zA-Z]*q|--quiet)' '
    FNR == 1 { piped = 0 }
    $0 ~ "(^|[^|])\\|[[:space:]]*" quiet || (piped && $0 ~ "^[[:space:]]*" quiet) { print FILENAME ":" FNR ": " $0; found = 1 }
    { piped = $0 ~ /(^|[^|])\|[[:space:]]*$/ }
    END { exit !found }' "${shell_files[@]}"; then
    echo "a pipe ends in grep -q (above): send grep's output to /dev/null instead, or use is_one_of" >&2
    exit "$status_failed"
fi
echo "static checks clean"
