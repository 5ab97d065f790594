#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on its seed corpus; fails on any finding.
# ROUNDTRIP_FUZZ_SECONDS sets the time per target (default 60). New inputs go to build/fuzz/corpus, never
# into the seed corpus; a crashing input is kept in build/fuzz/findings.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${analysis_packages[@]}"

seconds=${ROUNDTRIP_FUZZ_SECONDS:-60}
build_preset fuzz

declare -A max_len=([RoundTripFuzz]=4194304 [DecodeFuzz]=65536)
declare -A seeds=([RoundTripFuzz]=fuzz/corpus/roundtrip [DecodeFuzz]=fuzz/corpus/decode)
mkdir -p build/fuzz/findings
for target in RoundTripFuzz DecodeFuzz; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    echo "Fuzzing $target for $seconds s"
    if ! ./build/fuzz/fuzz/$target -max_total_time="$seconds" -max_len="${max_len[$target]}" -len_control=0 -timeout=30 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/$target- \
        "$corpus" "${seeds[$target]}" >build/fuzz/$target.log 2>&1; then
        tail -n 40 build/fuzz/$target.log >&2
        echo "$target found a fault; the input is in build/fuzz/findings" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' build/fuzz/$target.log || true
done
