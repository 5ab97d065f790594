#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on its seed corpus; fails on any finding.
# Where the machine runs 32-bit x86 programs it does the same for the 32-bit build, whose decoder is the
# library's fast form, with the target that holds both decoder forms against each other.
# ROUNDTRIP_FUZZ_SECONDS sets the time per target (default 60). New inputs go to build/<preset>/corpus,
# never into the seed corpus; a crashing input is kept in build/<preset>/findings.
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# shellcheck source=cross.sh
source "$(dirname "${BASH_SOURCE[0]}")/cross.sh"
fail_with_one "Fuzzing failed: a build stopped (above)"
install_packages "${analysis_packages[@]}"

seconds=${ROUNDTRIP_FUZZ_SECONDS:-60}
declare -A max_len=([RoundTripFuzz]=4194304 [DecodeFuzz]=65536 [DecoderFormsFuzz]=65536)
declare -A seeds=([RoundTripFuzz]=fuzz/corpus/roundtrip [DecodeFuzz]=fuzz/corpus/decode
    [DecoderFormsFuzz]=fuzz/corpus/forms)

# Runs each named target of a fuzz preset's build for the set time.
fuzz_preset() {
    local preset=$1 target
    shift
    build_preset "$preset"
    mkdir -p "build/$preset/findings"
    for target in "$@"; do
        local corpus=build/$preset/corpus/$target log=build/$preset/$target.log
        mkdir -p "$corpus"
        echo "Fuzzing $target ($preset) for $seconds s"
        if ! "./build/$preset/fuzz/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -len_control=0 \
            -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build/$preset/findings/$target-" \
            "$corpus" "${seeds[$target]}" >"$log" 2>&1; then
            tail -n 40 "$log" >&2
            echo "$target ($preset) found a fault; the input is in build/$preset/findings" >&2
            exit 1
        fi
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|forms disagree)' "$log" || true
    done
}

fuzz_preset fuzz RoundTripFuzz DecodeFuzz
x86_32_ready=0
prepare_x86_32 || x86_32_ready=$?
case $x86_32_ready in
    "$status_done") fuzz_preset fuzz-x86-32 RoundTripFuzz DecodeFuzz DecoderFormsFuzz ;;
    "$status_not_here") ;;
    *) exit "$status_failed" ;;
esac
