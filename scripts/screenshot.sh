#!/usr/bin/env bash
# Redraws the README's pictures of the three windows:
#   scripts/screenshot.sh            docs/screenshot.png and docs/screenshot-dark.png,
#                                    the Qt windows on a virtual X display, in the
#                                    default theme and in a dark palette
#   scripts/screenshot.sh --windows  docs/screenshot-windows.png, the native
#                                    Windows windows under Wine on a virtual display;
#                                    and in build-windows/screenshots/ the same with
#                                    a question box, in normal, dark and high-contrast
#                                    colours at 100, 150 and 200 %, to look at
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

if [ "${1:-}" = "--windows" ]; then
    ensure_packages cmake make g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64.cmake >/dev/null
    cmake --build build-windows -j "$(nproc)" --target umorvek-screenshot
    # Wine prefixes of our own, one a scheme of colours, gone afterwards,
    # whose desktop Wine draws itself, frames and title bars included, as
    # Windows does.
    prefixes=$(mktemp -d)
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    trap 'rm -rf "$prefixes"' EXIT
    # Schemes of system colours, as a user picks them (Control Panel\Colors,
    # read when the session starts): a dark one, and High Contrast Black.
    dark=(Window="32 32 32" WindowText="240 240 240" ButtonFace="43 43 43" ButtonText="240 240 240"
        ButtonHilight="90 90 90" ButtonLight="64 64 64" ButtonShadow="16 16 16" ButtonDkShadow="0 0 0"
        Hilight="38 79 120" HilightText="255 255 255" GrayText="144 144 144" HotTrackingColor="153 204 255"
        InfoWindow="43 43 43" InfoText="240 240 240" Menu="43 43 43" MenuText="240 240 240"
        ActiveTitle="31 31 31" TitleText="240 240 240" AppWorkspace="32 32 32")
    contrast=(Window="0 0 0" WindowText="255 255 255" ButtonFace="0 0 0" ButtonText="255 255 255"
        ButtonHilight="255 255 255" ButtonLight="192 192 192" ButtonShadow="128 128 128" ButtonDkShadow="255 255 255"
        Hilight="26 235 255" HilightText="0 0 0" GrayText="63 242 63" HotTrackingColor="255 255 0"
        InfoWindow="0 0 0" InfoText="255 255 255" Menu="0 0 0" MenuText="255 255 255"
        ActiveTitle="128 0 128" TitleText="255 255 255" AppWorkspace="0 0 0")
    # shoot SCHEME DPI OUTPUT [--box] [NAME=R G B]...: one sheet, the
    # session started at that scale and in those colours, in the scheme's prefix.
    shoot() {
        mkdir -p "$prefixes/$1"
        WINEPREFIX=$prefixes/$1
        export WINEPREFIX
        shift
        xvfb-run -a -s "-screen 0 2400x1800x24" sh -c '
            wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null
            wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 2400x1800 /f >/dev/null
            wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
            output=$2
            box=$3
            shift 3
            for colour in "$@"; do
                wine reg add "HKCU\\Control Panel\\Colors" /v "${colour%%=*}" /d "${colour#*=}" /f >/dev/null
            done
            wineserver -w
            status=0
            wine build-windows/ui/win32/umorvek-screenshot.exe $box "$output" || status=$?
            wineserver -k || true
            exit "$status"' sh "$1" "Z:$PWD/$2" "${3:-}" "${@:4}"
    }
    shoot normal 96 docs/screenshot-windows.png
    # For the eye, not the README: the stop question too, in the system's
    # own, dark and high-contrast colours, at 100, 150 and 200 %.
    mkdir -p build-windows/screenshots
    for dpi in 96 144 192; do
        shoot normal "$dpi" "build-windows/screenshots/normal-$dpi.png" --box
        shoot dark "$dpi" "build-windows/screenshots/dark-$dpi.png" --box "${dark[@]}"
        shoot contrast "$dpi" "build-windows/screenshots/contrast-$dpi.png" --box "${contrast[@]}"
    done
    echo "docs/screenshot-windows.png build-windows/screenshots/*.png"
    exit 0
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" xvfb xauth
cmake -S . -B build-app -DUMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target umorvek-screenshot
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot docs/screenshot.png
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot --dark docs/screenshot-dark.png
echo "docs/screenshot.png docs/screenshot-dark.png"
