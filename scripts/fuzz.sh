#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on its seed corpus, as many side by side
# as there are processors; fails on any finding.
# Where the machine runs 32-bit x86 programs it does the same for the 32-bit build, whose decoder is the
# library's fast form, with the target that holds both decoder forms against each other.
# ROUNDTRIP_FUZZ_SECONDS sets the time per target (default 60). New inputs go to build/<preset>/corpus,
# never into the seed corpus; a crashing input is kept in build/<preset>/findings.
# Usage: fuzz.sh
# Exit status: 0 no finding; 1 a finding, kept in build/<preset>/findings, or a step failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
# shellcheck source=lib/cross.sh
source "$project_root/scripts/lib/cross.sh"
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

# Every target runs for the set time, each on one processor as libFuzzer does, as many side by side as
# the machine has processors, each with its own log; each one's figures, or the fault it found, are
# shown in the order above.
at_once=$(nproc 2>/dev/null || echo 1)
pids=()
found=0
# Waits for the run of that index and shows how it went.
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
