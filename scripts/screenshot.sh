#!/usr/bin/env bash
# Redraws the README's pictures of the three windows:
#   scripts/screenshot.sh            docs/screenshot.png and docs/screenshot-dark.png,
#                                    the Qt windows on a virtual X display, in the
#                                    default theme and in a dark palette
#   scripts/screenshot.sh --windows  docs/screenshot-windows.png, the native
#                                    Windows windows under Wine on a virtual display
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

if [ "${1:-}" = "--windows" ]; then
    ensure_packages cmake make g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64.cmake >/dev/null
    cmake --build build-windows -j "$(nproc)" --target umorvek-screenshot
    # A Wine prefix of its own, gone afterwards, whose desktop Wine draws
    # itself, frames and title bars included, as Windows does.
    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    trap 'rm -rf "$WINEPREFIX"' EXIT
    xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
        wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null
        wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null
        wineserver -w
        status=0
        wine "$1" "$2" || status=$?
        wineserver -k || true
        exit "$status"' sh build-windows/ui/win32/umorvek-screenshot.exe "Z:$PWD/docs/screenshot-windows.png"
    echo "docs/screenshot-windows.png"
    exit 0
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" xvfb xauth
cmake -S . -B build-app -DUMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target umorvek-screenshot
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot docs/screenshot.png
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot --dark docs/screenshot-dark.png
echo "docs/screenshot.png docs/screenshot-dark.png"
