#!/usr/bin/env bash
# Checks that the tests start Wine's loader with its heap where a kernel puts it without address-space
# randomisation, right after the loader's image. Placed at random, as a kernel may place a 64-bit
# process's heap anywhere within a gigabyte past the image, the heap can cover the page at 0x7ffe0000
# that Wine maps for itself before anything else, and the loader then ends at once with status 1, before
# the program runs and, under WINEDEBUG=-all, with nothing on either stream.
# Usage: WineLayoutTest.sh PROGRAM WINE_COMMAND...   (the tests' emulator: env, Wine's settings, the loader)
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
program=$1
shift
fifo=$scratch/input
mkfifo "$fifo"
# The program waits for Enter after its report, which keeps its process to be looked at.
"$@" "$program" <"$fifo" >/dev/null 2>&1 &
pid=$!
exec 3>"$fifo"

# The process is the loader's for good once the program's image is mapped in it: before that it may still
# be one of the programs that exec the loader, or the loader before it starts itself again.
maps=""
for _ in $(seq 600); do
    maps=$(cat "/proc/$pid/maps" 2>/dev/null) || fail "the program ended before its memory could be read"
    grep -q "/$(basename "$program")\$" <<<"$maps" && break
    maps=""
    sleep 0.1
done
[ -n "$maps" ] || fail "the program did not start within 60 s"
loader=$(readlink "/proc/$pid/exe")
printf '\r\n' >&3
exec 3>&-
wait "$pid" || fail "the program did not end with status 0"

image_end=$(awk -v loader="$loader" '$6 == loader { split($1, range, "-"); end = range[2] } END { print end }' <<<"$maps")
heap=$(awk '$6 == "[heap]" { split($1, range, "-"); print range[1]; exit }' <<<"$maps")
{ [ -n "$image_end" ] && [ -n "$heap" ]; } || fail "no image of $loader or no heap among the program's mappings"
[ "$heap" = "$image_end" ] ||
    fail "the heap of Wine's loader $loader starts at $heap, not where its image ends ($image_end): its place was randomised"
echo "The heap of Wine's loader $loader starts where its image ends, at $heap"
