#!/usr/bin/env bash
# Runs each libFuzzer target for ROUNDTRIP_FUZZ_SECONDS (default 60) on its seed corpus, as the fuzz build's
# tests, and where 32-bit x86 programs run, the 32-bit build's too (the library's fast decoder) with the
# decoder forms target; new inputs go to build/<preset>/corpus, never into the seed corpus.
# Usage: fuzz.sh
# Exit status: 0 no finding; 1 a finding, kept in build/<preset>/findings, or a step failed.
# shellcheck source=lib/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
enter_project
fail_with_one "Fuzzing failed: a build stopped (above)"
install_packages "${program_packages[@]}" "${analysis_packages[@]}"

seconds=(-DROUNDTRIP_FUZZ_SECONDS="${ROUNDTRIP_FUZZ_SECONDS:-60}")
build_preset fuzz "${seconds[@]}"
presets=(fuzz)
i386_ready=0
prepare_architecture i386 || i386_ready=$?
case $i386_ready in
    "$status_done")
        build_preset fuzz-i386 "${seconds[@]}"
        presets+=(fuzz-i386)
        ;;
    "$status_not_here") ;;
    *) exit "$status_failed" ;;
esac

# Both trees' targets run at once, a processor each while the jobs last: the 32-bit tree takes a job for
# each of its targets, leaving the 64-bit tree one at least. A finding in one tree does not stop the other's.
declare -A share=([fuzz]=$jobs) runner=()
if [ "${#presets[@]}" -eq 2 ]; then
    targets=$(ctest --preset fuzz-i386 -N | sed -n 's/^Total Tests: //p')
    share[fuzz-i386]=$((targets < jobs - 1 ? targets : jobs > 2 ? jobs - 1 : 1))
    share[fuzz]=$((jobs - share[fuzz-i386] > 1 ? jobs - share[fuzz-i386] : 1))
fi
trap stop_jobs EXIT
for preset in "${presets[@]}"; do
    ctest --preset "$preset" --parallel "${share[$preset]}" >"build/$preset/fuzz.log" 2>&1 &
    runner[$preset]=$!
done
found=0
for preset in "${presets[@]}"; do
    status=0
    wait "${runner[$preset]}" || status=$?
    cat "build/$preset/fuzz.log"
    # Each target's figures, from CTest's log of the run.
    sed -n -E -e 's/^[0-9]+\/[0-9]+ Test: (.*)/\1 ('"$preset"'):/p' -e '/^(#[0-9]+.*DONE|stat::number_of_executed_units|forms disagree)/p' \
        "build/$preset/Testing/Temporary/LastTest.log"
    if [ "$status" -ne 0 ]; then
        echo "A fuzz target of the $preset build found a fault (above); the input is in build/$preset/findings" >&2
        found=1
    fi
done
[ "$found" -eq 0 ] || exit "$status_failed"
