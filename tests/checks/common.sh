# shellcheck shell=bash
# Sourced by the scripted checks: strict mode, a scratch folder removed on exit, report comparison and a
# stand-in for dpkg-query.

set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "failed: $*" >&2
    exit 1
}

# How this build's programs are started: directly, or through the emulator for another architecture,
# whose words come joined by "|" in ROUNDTRIP_PROGRAM_LAUNCHER.
IFS='|' read -r -a launcher <<<"${ROUNDTRIP_PROGRAM_LAUNCHER:-}"

# The report a binary of this build writes with no input, its timing line (the fifth) replaced by a mark.
masked_report() {
    "${launcher[@]}" "$1" </dev/null | sed '5s/^[0-9]*\r$/#\r/'
}

# Fails unless the two binaries write the same report, apart from the timing line.
expect_same_report() {
    local theirs ours
    theirs=$(masked_report "$1") || fail "$1 did not end with status 0"
    ours=$(masked_report "$2") || fail "$2 did not end with status 0"
    [ "$theirs" = "$ours" ] || fail "$1 and $2 write different reports"
    case "$theirs" in
        UCL-Version:*"Press Enter to exit"*) ;;
        *) fail "$1 wrote no whole report" ;;
    esac
}

# Fails unless every named path exists under the folder given first.
expect_files() {
    local root=$1 path
    shift
    for path in "$@"; do
        [ -e "$root/$path" ] || fail "$path is missing under $root"
    done
}

# Finds the Debian packages that scripts/debian-packages.sh left in a folder; sets package, debug_package
# and changes to the program's .deb, its debug symbols' .deb and the .changes that lists them all.
find_packages() {
    local folder=$1 found
    found=("$folder"/roundtrip_*.deb)
    [ "${#found[@]}" -eq 1 ] || fail "expected one roundtrip_*.deb in $folder, found: ${found[*]}"
    [ -f "${found[0]}" ] || fail "expected one roundtrip_*.deb in $folder, found none"
    package=${found[0]}
    found=("$folder"/roundtrip-dbgsym_*.deb)
    [ "${#found[@]}" -eq 1 ] || fail "expected one roundtrip-dbgsym_*.deb in $folder, found: ${found[*]}"
    [ -f "${found[0]}" ] || fail "expected one roundtrip-dbgsym_*.deb in $folder, found none"
    debug_package=${found[0]}
    found=("$folder"/roundtrip_*.changes)
    [ "${#found[@]}" -eq 1 ] || fail "expected one roundtrip_*.changes in $folder, found: ${found[*]}"
    [ -f "${found[0]}" ] || fail "expected one roundtrip_*.changes in $folder, found none"
    changes=${found[0]}
}

# Fails unless the packages find_packages found are named, versioned and built for the architecture given,
# the program's with the library among its dependencies, the debug symbols' with this very program.
expect_package_fields() {
    local architecture=$1 version=$2
    [ "$(dpkg-deb --field "$package" Package)" = roundtrip ] || fail "the package is not named roundtrip"
    [ "$(dpkg-deb --field "$package" Version)" = "$version" ] ||
        fail "the package's version $(dpkg-deb --field "$package" Version) is not the project's $version"
    local depends
    depends=$(dpkg-deb --field "$package" Depends)
    [[ "$depends" =~ (^|, )libucl1( \(>= [0-9.]+\))?(,|$) ]] || fail "Depends does not name libucl1: $depends"
    [ "$(dpkg-deb --field "$package" Architecture)" = "$architecture" ] || fail "the package's architecture is not $architecture"
    [ "$(dpkg-deb --field "$debug_package" Package)" = roundtrip-dbgsym ] || fail "the debug package is not named roundtrip-dbgsym"
    [ "$(dpkg-deb --field "$debug_package" Depends)" = "roundtrip (= $version)" ] ||
        fail "the debug package does not depend on this very version: $(dpkg-deb --field "$debug_package" Depends)"
    [ "$(dpkg-deb --field "$debug_package" Architecture)" = "$architecture" ] || fail "the debug package's architecture is not $architecture"
}

# Fails on any tag lintian gives the packages of the .changes, down to the informational ones, but one:
# debian/control names the Debian policy it was checked against, Debian 13's, and another release's
# lintian says its own policy is older or newer. The tags are lintian's standard output alone: its
# standard error holds the warnings of the tools under it (perl's about a locale this machine lacks),
# which are no finding, and fails the check only when lintian itself failed (status 2). Its temporary
# files go into the scratch folder, which is removed.
expect_no_lintian_tags() {
    local policy status=0
    TMPDIR=$scratch lintian --display-level '>=info' "$changes" >"$scratch/lintian.log" 2>"$scratch/lintian.errors" ||
        status=$?
    [ "$status" -le 1 ] || { cat "$scratch/lintian.errors" >&2; fail "lintian failed ($status)"; }
    policy='^[A-Z]: roundtrip source: (newer|out-of-date)-standards-version '
    grep -v -E "$policy" "$scratch/lintian.log" >"$scratch/tags" || true
    [ ! -s "$scratch/tags" ] || { cat "$scratch/tags" >&2; fail "lintian reports tags"; }
    grep -E "$policy" "$scratch/lintian.log" | sed 's/^/this release'"'"'s lintian compares the policy version: /' || true
    echo "lintian $(lintian --version | sed 's/^Lintian v//') reports no other tag on the packages of $(basename "$changes")"
}

# Writes into the folder given a stand-in for dpkg-query -W -f=FORMAT PACKAGE: every package is installed
# for this machine, but those that ROUNDTRIP_DPKG_MISSING names, and those that ROUNDTRIP_DPKG_TRIGGERS
# names have triggers pending.
write_dpkg_query_standin() {
    cat >"$1/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
format=${2#-f=} package=${3%%:*}
case " ${ROUNDTRIP_DPKG_MISSING:-} " in *" $package "*) exit 1 ;; esac
state=installed
case " ${ROUNDTRIP_DPKG_TRIGGERS:-} " in *" $package "*) state=triggers-pending ;; esac
format=${format//'${Architecture}'/$(dpkg --print-architecture)}
printf '%b' "${format//'${db:Status-Status}'/$state}"
STANDIN
    chmod +x "$1/dpkg-query"
}
