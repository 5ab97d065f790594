#!/usr/bin/env bash
# Prints the release build's benchmark table, then checks the program's peak heap under valgrind's massif
# against its bound: the two buffers, the library's working memory and 128 KiB.
# Usage: bench.sh
# Exit status: 0 within its bound; 1 over it, or a build or a measurement failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
fail_with_one "Benchmark failed: a build or a measurement stopped (above)"
install_packages "${program_packages[@]}" libbenchmark-dev valgrind

build_preset_quietly bench

echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
./build/bench/bench/roundtrip_bench
echo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
read -r bound buffers working < <(./build/bench/bench/roundtrip_bench --heap-bound)
valgrind --tool=massif --peak-inaccuracy=0.0 --massif-out-file="$scratch/massif.out" ./build/bench/app/roundtrip </dev/null >/dev/null 2>&1
peak=$(awk -F= '/^mem_heap_B=/ { if ($2 > peak) peak = $2 } END { print peak + 0 }' "$scratch/massif.out")
echo "Peak heap (massif): $peak bytes; bound $bound = buffers $buffers + library working memory $working + 131072"
if [ "$peak" -gt "$bound" ]; then
    echo "The program's peak heap is over its bound" >&2
    exit 1
fi
