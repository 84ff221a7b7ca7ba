#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              the normal build (build/)
#   scripts/test.sh --sanitize   the same suite under ASan and UBSan (build-sanitize/)
#   scripts/test.sh --tsan       the same suite under ThreadSanitizer (build-tsan/);
#                                any report fails its test
#   scripts/test.sh --windows    the core, its tests and umorvek-cli.exe built
#                                with mingw-w64, the tests run under Wine (build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

if [ "${1:-}" = "--windows" ]; then
    . scripts/windows.sh
    exit 0
fi

build=build
options=(-DUMORVEK_BUILD_TESTS=ON)
excluded=()
if [ "${1:-}" = "--sanitize" ]; then
    build=build-sanitize
    options+=(-DUMORVEK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
if [ "${1:-}" = "--tsan" ]; then
    build=build-tsan
    # Built by clang: GCC 12's ThreadSanitizer reports a thread's freed
    # start-up state as a use after free of memory the test owns, where
    # clang's reports nothing. Qt's own threads are not instrumented, so the
    # window's Qt tests stay out; its logic's tests are in.
    options+=(-DUMORVEK_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang
              -DCMAKE_CXX_COMPILER=clang++ -DUMORVEK_BUILD_GUI=OFF)
    ensure_packages clang libclang-rt-14-dev
    # A report ends the test program at once, with a failure.
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
    # The real power cuts need root's loop devices and kill umorvek-cli at
    # random moments, which ends the program under ThreadSanitizer as well;
    # the runs they cut are the ones the other tests make.
    excluded=(-E '^PowerLossTest\.')
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# A locale with its own date and time formats, for the locale-dependent text.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE locale; its test is skipped" >&2
fi
jobs=$(nproc)
cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${excluded[@]}"
