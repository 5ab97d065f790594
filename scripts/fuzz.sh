#!/usr/bin/env bash
# Runs each libFuzzer target for ROUNDTRIP_FUZZ_SECONDS (default 60) on its seed corpus, and where 32-bit x86
# programs run, the 32-bit build's too (the library's fast decoder) with the decoder forms target; new inputs
# go to build/<preset>/corpus, never into the seed corpus.
# Usage: fuzz.sh
# Exit status: 0 no finding; 1 a finding, kept in build/<preset>/findings, or a step failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
fail_with_one "Fuzzing failed: a build stopped (above)"
install_packages "${program_packages[@]}" "${analysis_packages[@]}"

seconds=${ROUNDTRIP_FUZZ_SECONDS:-60}
declare -A max_len=([RoundTripFuzz]=4194304 [DecodeFuzz]=65536 [DecoderFormsFuzz]=65536)
declare -A seeds=([RoundTripFuzz]=fuzz/corpus/roundtrip [DecodeFuzz]=fuzz/corpus/decode
    [DecoderFormsFuzz]=fuzz/corpus/forms)

# Builds a fuzz preset and adds its named targets to the runs.
runs=()
add_preset() {
    local preset=$1 target
    shift
    build_preset "$preset"
    mkdir -p "build/$preset/findings"
    for target in "$@"; do runs+=("$preset $target"); done
}

add_preset fuzz RoundTripFuzz DecodeFuzz
i386_ready=0
prepare_architecture i386 || i386_ready=$?
case $i386_ready in
    "$status_done") add_preset fuzz-i386 RoundTripFuzz DecodeFuzz DecoderFormsFuzz ;;
    "$status_not_here") ;;
    *) exit "$status_failed" ;;
esac

# A libFuzzer run takes one processor, so as many run at once as there are; results show in the runs' order.
at_once=$(nproc 2>/dev/null || echo 1)
pids=()
found=0
# Waits for run INDEX and shows its figures or, setting found, its fault.
collect() {
    local preset target
    read -r preset target <<<"${runs[$1]}"
    if wait "${pids[$1]}"; then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|forms disagree)' "build/$preset/$target.log" || true
    else
        tail -n 40 "build/$preset/$target.log" >&2
        echo "$target ($preset) found a fault; the input is in build/$preset/findings" >&2
        found=1
    fi
}
for index in "${!runs[@]}"; do
    [ "$index" -lt "$at_once" ] || collect "$((index - at_once))"
    read -r preset target <<<"${runs[$index]}"
    mkdir -p "build/$preset/corpus/$target"
    echo "Fuzzing $target ($preset) for $seconds s"
    "./build/$preset/fuzz/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -len_control=0 \
        -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build/$preset/findings/$target-" \
        "build/$preset/corpus/$target" "${seeds[$target]}" >"build/$preset/$target.log" 2>&1 &
    pids+=("$!")
done
for index in "${!runs[@]}"; do
    [ "$index" -lt "$((${#runs[@]} - at_once))" ] || collect "$index"
done
[ "$found" -eq 0 ] || exit "$status_failed"
