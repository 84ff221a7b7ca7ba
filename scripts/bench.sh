#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, build-bench/) and
# runs them: our Twofish and SHA-1 beside libgcrypt, nettle and OpenSSL, then
# whole files beside sha1sum and shred. Both print ratios ours / peer taken in
# the same run; a slow figure is reported, never a failure.
#   scripts/bench.sh                  the full run, a few minutes
#   scripts/bench.sh --quick          a short run
#   scripts/bench.sh [--quick] DIR    the files go under DIR (default /tmp); it
#                                     must be a disk, not tmpfs, for the wipe
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

quick=()
folder=/tmp
for argument in "$@"; do
    case "$argument" in
        --quick) quick=(--quick) ;;
        -*) echo "usage: scripts/bench.sh [--quick] [DIR]" >&2; exit 2 ;;
        *) folder=$argument ;;
    esac
done

ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libgcrypt20-dev nettle-dev libssl-dev
# Only the benchmark programs: none needs the tests or the desktop program.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DUMORVEK_BUILD_BENCH=ON -DUMORVEK_BUILD_TESTS=OFF \
      -DUMORVEK_BUILD_GUI=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target umorvek_primitive_bench umorvek_file_bench umorvek_gcrypt_inplace

# The files of the file benchmark live in here, removed however the run ends.
work=$(mktemp -d "$folder/umorvek-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -sr);" \
     "files on $(findmnt -no FSTYPE -T "$work")"
if [ ${#quick[@]} -gt 0 ]; then
    primitive=(--benchmark_min_time=0.05)
else
    # Repetitions in random order, so that a burst of load elsewhere falls on
    # ours and the peers alike; the summary takes the medians.
    primitive=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
               --benchmark_display_aggregates_only=true)
fi
build-bench/bench/umorvek_primitive_bench "${primitive[@]}"
echo
build-bench/bench/umorvek_file_bench "${quick[@]}" "$work"
