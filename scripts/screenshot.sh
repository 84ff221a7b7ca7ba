#!/usr/bin/env bash
# Redraws docs/screenshot.png and docs/screenshot-dark.png: the three windows
# on a virtual X display, in the default theme and in a dark palette.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" xvfb xauth
cmake -S . -B build-app -DUMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target umorvek-screenshot
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot docs/screenshot.png
xvfb-run -a -s "-screen 0 1024x768x24" build-app/ui/umorvek-screenshot --dark docs/screenshot-dark.png
echo "docs/screenshot.png docs/screenshot-dark.png"
