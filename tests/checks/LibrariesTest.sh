#!/usr/bin/env bash
# Checks that the scripts' libraries (scripts/lib) do nothing when sourced, as a command may source them
# before it has checked its arguments: sourced in their order from another folder, with stand-ins first
# on PATH for every tool that installs or asks about packages, they leave the folder, the shell's options
# and its environment as they were and call none of those tools.
# Usage: LibrariesTest.sh SOURCE_DIR
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
source_dir=$1
mkdir -p "$scratch/bin" "$scratch/elsewhere"
for tool in apt-get apt-cache dpkg dpkg-query sudo usermod mmdebstrap sbuild; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
# The setup library first, as every command sources it; then the others.
libraries=(setup.sh cross.sh windows.sh debian-tools.sh chroot.sh)
for library in "$source_dir"/scripts/lib/*.sh; do
    [[ " ${libraries[*]} " == *" $(basename "$library") "* ]] || fail "$library is not in this check's list"
done
after=$(cd "$scratch/elsewhere" && PATH="$scratch/bin:$PATH" bash -c '
    before=$(env | sort; echo "options $-")
    for library in "${@:2}"; do source "$1/scripts/lib/$library"; done
    after=$(env | sort; echo "options $-")
    echo "folder $PWD"
    diff <(echo "$before") <(echo "$after") || true' check "$source_dir" "${libraries[@]}" 2>&1)
[ "$after" = "folder $scratch/elsewhere" ] || fail "sourcing the libraries changed the shell or its folder: $after"
[ ! -e "$scratch/called" ] || fail "sourcing the libraries ran: $(cat "$scratch/called")"
echo "The libraries define and do nothing when sourced: ${libraries[*]}"
