#!/usr/bin/env bash
# Checks that the scripts' libraries (scripts/lib) do nothing when sourced, as a command sources them before
# it has checked its arguments: setup.sh, sourced from another folder with stand-ins first on PATH for every
# tool that installs or asks about packages, loads every other library, leaves the folder, the shell's
# options and its environment as they were and calls none of those tools.
# Usage: LibrariesTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
mkdir -p "$scratch/bin" "$scratch/elsewhere"
for tool in apt-get apt-cache dpkg dpkg-query sudo usermod mmdebstrap sbuild; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
# setup.sh alone, as every command sources it, which must load every other library: each one's functions
# are defined once it is sourced.
after=$(cd "$scratch/elsewhere" && PATH="$scratch/bin:$PATH" bash -c '
    before=$(env | sort; echo "options $-")
    source "$1/scripts/lib/setup.sh"
    after=$(env | sort; echo "options $-")
    echo "folder $PWD"
    diff <(echo "$before") <(echo "$after") || true
    for library in "$1"/scripts/lib/*.sh; do
        for function in $(sed -n "s/^\([a-z_0-9]*\)() [({]\$/\1/p" "$library"); do
            declare -F "$function" >/dev/null || echo "not loaded: $function of $(basename "$library")"
        done
    done' check "$source_dir" 2>&1)
[ "$after" = "folder $scratch/elsewhere" ] || fail "sourcing the libraries changed the shell or its folder: $after"
[ ! -e "$scratch/called" ] || fail "sourcing the libraries ran: $(cat "$scratch/called")"
echo "setup.sh loads every library, and they define and do nothing when sourced"
