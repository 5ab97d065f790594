# shellcheck shell=bash
# It reads what setup.sh, which loads it, defines, and sets what the scripts read:
# shellcheck disable=SC2034,SC2154
# Prepares the Windows builds: MinGW-w64, Wine, and the UCL DLL built into build/sysroots/windows-<target>
# from Debian's patched source package, whose example programs are never unpacked.

# What the Windows builds, their tests and their zips add; 32-bit Wine comes from Debian's i386 archive.
windows_build_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix autoconf automake libtool make)
windows_test_packages=(wine wine64 googletest)
windows_i386_packages=(wine32:i386)
windows_package_packages=(zip)

# Prints the GNU triplet of a Windows target; fails for any other name.
windows_triplet() {
    case "$1" in
        x64) echo x86_64-w64-mingw32 ;;
        x86) echo i686-w64-mingw32 ;;
        *) return 1 ;;
    esac
}

# Downloads Debian's source package of the library once into build/sysroots/.windows-source, with a private
# apt state that leaves the machine's own alone, and prints that folder, or apt's last lines and fails; the .dsc
# moves in last, so that a download stopped half-way is redone.
download_library_source() {
    local state=$PWD/build/sysroots/.windows-source mirror codename
    local download=$state/download
    if ! ls "$state"/ucl_*.dsc >/dev/null 2>&1; then
        mirror=$(archive_mirror) codename=$(release_codename)
        [ -n "$mirror" ] && [ -n "$codename" ] || return 1
        rm -rf "$download" && mkdir -p "$download"
        printf 'deb-src %s %s main\n' "$mirror" "$codename" >"$state/sources.list"
        local sources=(-o "Dir::Etc::SourceList=$state/sources.list" -o Dir::Etc::SourceParts=/dev/null)
        if ! private_apt "$state" "${sources[@]}" update >"$state/apt.log" 2>&1 ||
            ! (cd "$download" && private_apt "$state" "${sources[@]}" source --download-only ucl) >>"$state/apt.log" 2>&1; then
            tail -n 3 "$state/apt.log"
            return 1
        fi
        mv "$download"/ucl_*.tar.* "$state/" && mv "$download"/ucl_*.dsc "$state/" && rm -rf "$download"
    fi
    echo "$state"
}

# Unpacks the patched source from STATE into WORK, made afresh, without the example programs or their patch
# hunks and build entries, and remakes its build system; prints the tree, or autoreconf's last lines and fails.
unpack_library_source() {
    local state=$1 work=$2 tree patch
    rm -rf "$work" && mkdir -p "$work"
    tar -C "$work" -xf "$state"/ucl_*.orig.tar.* --exclude='*/examples' --exclude='*/examples/*'
    tree=$(echo "$work"/ucl-*)
    tar -C "$tree" -xf "$state"/ucl_*.debian.tar.* --exclude='debian/examples' --exclude='debian/examples/*'
    while read -r patch; do
        [ -n "$patch" ] || continue
        # Each file's part of a patch begins at its "---" line; the examples' parts are dropped.
        awk '/^--- /{held=$0; next} held != "" && /^\+\+\+ /{skip = ($2 ~ /(^|\/)examples\//); if (!skip) print held; held=""}
             held != "" {print held; held=""} !skip {print}' "$tree/debian/patches/$patch" |
            patch -d "$tree" -p1 -s -N -f >/dev/null || true
    done < <(grep -v '^#' "$tree/debian/patches/series")
    sed -i 's| examples/Makefile||' "$tree/configure.ac"
    sed -i 's|^\(SUBDIRS = .*\) examples$|\1|' "$tree/Makefile.am"
    (cd "$tree" && autoreconf -fi) >"$work/autoreconf.log" 2>&1 || { tail -n 5 "$work/autoreconf.log"; return 1; }
    echo "$tree"
}

# Installs what it needs and builds one target's DLL once into build/sysroots/windows-<target>; returns
# status_not_here when something is not available (reason printed, in skip_reason), status_failed when an
# install failed (in step_failure).
build_windows_library() {
    local target=$1 sysroot=$PWD/build/sysroots/windows-$1 state status=0
    install_packages "${windows_build_packages[@]}" || return
    [ ! -f "$sysroot/lib/libucl.dll.a" ] || return 0
    if ! state=$(download_library_source); then
        skip "Debian's source package of the library (ucl) cannot be downloaded"
        return "$status_not_here"
    fi
    compile_windows_library "$target" "$state" "$sysroot" || status=$?
    case $status in
        0) echo "Library for Windows $target: $(cd "$sysroot" && echo bin/*.dll lib/*.dll.a), from $(basename "$state"/ucl_*.dsc .dsc)" ;;
        2) skip "the library's build system cannot be remade" ;;
        *) skip "the library's DLL does not build for $target" ;;
    esac
    [ "$status" -eq 0 ] || return "$status_not_here"
}

# Builds the DLL for TARGET from the source package in STATE into SYSROOT; returns 2 when its build system
# cannot be remade, 1 when it does not build. Autotools refuse paths with spaces, so it builds in a
# temporary folder, which goes however it ends, a signal included.
compile_windows_library() (
    target=$1 state=$2 sysroot=$3 triplet=$(windows_triplet "$1") build_log=$PWD/build/sysroots/windows-$1.log
    exit_on_signals
    work=""
    trap 'rm -rf ${work:+"$work"}' EXIT
    work=$(mktemp -d)
    tree=$(unpack_library_source "$state" "$work/source") || exit 2
    options=(--host="$triplet" --enable-shared --disable-static --prefix="$work/prefix")
    # The hand-written fast decoder is assembly for 32-bit x86.
    [ "$target" = x64 ] || options+=(--enable-asm)
    # No debug information, no link time stamp and the changelog's date as the build date, so that the DLL
    # is the same bytes wherever and whenever it is built.
    built=$(TZ=UTC LC_ALL=C date -R -d "@$(dpkg-parsechangelog --file "$tree/debian/changelog" --show-field Timestamp)")
    # In this shell, not a subshell of its own, so that a signal waits for configure's or make's own cleanup
    # to end before the folder goes.
    if ! { mkdir -p "$work/build" && cd "$work/build" && CC="$triplet-gcc-posix" CFLAGS=-O2 "$tree/configure" "${options[@]}" &&
        make -j"$jobs" LDFLAGS="-no-undefined -Wl,--no-insert-timestamp" \
            UCL_EXTRA_CPPFLAGS="'-DBUILD_DATETIME=\"$built\"'" && make install; } >"$build_log" 2>&1; then
        tail -n 10 "$build_log"
        exit 1
    fi
    # Moved in whole, with the licence the zips carry, so that a copy stopped half-way is redone.
    rm -rf "$sysroot.part" && mkdir -p "$sysroot.part" &&
        cp -R "$work/prefix/bin" "$work/prefix/lib" "$work/prefix/include" "$sysroot.part/" &&
        cp "$tree/COPYING" "$sysroot.part/COPYING" && rm -rf "$sysroot" && mv "$sysroot.part" "$sysroot"
)

# Prepares one target's build and tests (the DLL, Wine and the Windows builds' Wine prefix); returns as
# build_windows_library does.
prepare_windows() {
    local target=$1
    if [ "$(dpkg --print-architecture)" != amd64 ]; then
        skip "this machine is $(dpkg --print-architecture), not 64-bit x86, where Debian's Wine runs Windows programs"
        return "$status_not_here"
    fi
    # Wine first: a release without it (Debian testing today) is skipped before anything is built.
    install_packages "${windows_test_packages[@]}" || return
    build_windows_library "$target" || return
    if [ "$target" = x86 ]; then
        add_i386_architecture "for 32-bit Wine"
        install_packages "${windows_i386_packages[@]}" || return
    fi
    # The prefix, made before the tests start so that they do not all wait for it; each target's own, which
    # older scripts made, is no longer used.
    rm -rf "build/sysroots/windows-$target/wine"
    if ! ./scripts/wine-prefix.sh build/sysroots/wine; then
        skip "Wine cannot make a prefix for $target programs here"
        return "$status_not_here"
    fi
}

# Packs one target's release build, DLL, guides, licences and source note as
# build/packages/roundtrip-<version>-windows-<target>.zip, the library's source package beside it; every
# member carries the changelog's date in UTC, so that the same build gives the same zip.
pack_windows_zip() {
    local target=$1 version state stage zip epoch
    version=$(dpkg-parsechangelog --file debian/changelog --show-field Version)
    epoch=$(dpkg-parsechangelog --file debian/changelog --show-field Timestamp)
    state=$PWD/build/sysroots/.windows-source
    stage=build/packages/.windows-$target/roundtrip-$version-windows-$target
    zip=$PWD/build/packages/roundtrip-$version-windows-$target.zip
    rm -rf "$(dirname "$stage")" "$zip" && mkdir -p "$stage"
    cp "build/windows-$target-release/app/roundtrip.exe" "build/sysroots/windows-$target/bin/libucl-1.dll" "$stage/"
    # The Windows user's guide, in plain text with Windows line ends.
    ./scripts/windows-readme.sh "$version" "$target" >"$stage/README.txt"
    cp README.md "$stage/README.md"
    cp LICENSE "$stage/LICENSE.txt"
    cp "build/sysroots/windows-$target/COPYING" "$stage/UCL-LICENSE.txt"
    local source
    source=$(basename "$state"/ucl_*.dsc .dsc)
    cat >"$stage/SOURCES.txt" <<NOTE
roundtrip $version for Windows ($target)

roundtrip.exe is built from roundtrip's source package roundtrip_$version (roundtrip_$version.dsc and
roundtrip_$version.tar.xz), which lie beside this zip. libucl-1.dll is the UCL compression library,
built from Debian's source package $source, unchanged but for leaving its example programs out of the
build: $(cd "$state" && echo ucl_*.dsc ucl_*.orig.tar.* ucl_*.debian.tar.*), which lie beside this zip
too. Both are free software under the GNU General Public License, version 2 or later: see LICENSE.txt
(roundtrip) and UCL-LICENSE.txt (the library).
NOTE
    # The same modes and dates whatever the build's umask and clock.
    chmod -R u=rwX,go=rX "$stage"
    find "$stage" -exec touch --no-dereference --date="@$epoch" {} +
    (cd "$(dirname "$stage")" && find "$(basename "$stage")" -print | LC_ALL=C sort |
        TZ=UTC zip -X -D -q -@ "$zip")
    cp "$state"/ucl_*.dsc "$state"/ucl_*.orig.tar.* "$state"/ucl_*.debian.tar.* build/packages/
    rm -rf "$(dirname "$stage")"
}
