#!/usr/bin/env bash
# Installs what is missing, builds the libFuzzer targets (clang, ASan and
# UBSan, in build-fuzz/) and runs each for SECONDS (default 30) on a copy of
# its seed corpus. Fails when any target finds a crash, a leak, a hang or a
# broken property; the input that did it is kept in build-fuzz/crashes/.
# A hang is an input that takes over 10 seconds, and over one for the
# journal targets: no journal may make a run slower than reading it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   the targets named, or every one CI runs
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

seconds=${1:-30}
targets=(MatchFuzz TreeFuzz CryptFuzz Sha1Fuzz JournalFuzz PlantedJournalFuzz)
if [ $# -gt 1 ]; then
    targets=("${@:2}")
fi

ensure_packages cmake make pkg-config clang libclang-rt-14-dev nettle-dev
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DUMORVEK_BUILD_FUZZ=ON -DUMORVEK_SANITIZE=ON \
    -DUMORVEK_BUILD_TESTS=OFF -DUMORVEK_BUILD_GUI=OFF
cmake --build build-fuzz -j 2 --target "${targets[@]}"

# Memory-backed when there is one: the wipe and the journal flush each file
# to the device, which a disk would turn into most of the time spent.
work=$(mktemp -d -p /dev/shm umorvek-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
crashes=$PWD/build-fuzz/crashes
mkdir -p "$crashes"

status=0
summary=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus" "$work/$target/tmp"
    cp fuzz/corpus/"$target"/* "$work/$target/corpus/"
    log=$work/$target/log
    echo "Fuzzing $target for $seconds s" >&2
    # Absolute paths throughout: the operations change the current directory.
    outcome=
    case $target in
    JournalFuzz | PlantedJournalFuzz) limit=1 ;;
    *) limit=10 ;;
    esac
    if ! TMPDIR=$work/$target/tmp "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout="$limit" \
        -print_final_stats=1 -artifact_prefix="$crashes/$target-" "$work/$target/corpus" >"$log" 2>&1 </dev/null; then
        status=1
        outcome=" FAILED (the input is kept in build-fuzz/crashes/)"
        tail -n 40 "$log" >&2
    fi
    summary+=("$target $(sed -n 's/^stat::number_of_executed_units: *//p' "$log")$outcome")
done

echo "Executions per target:"
printf '  %s\n' "${summary[@]}"
exit $status
