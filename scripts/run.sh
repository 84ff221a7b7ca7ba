#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and umorvek-cli, and
# starts the desktop program on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}"
# Its own build folder, so that the test build keeps its settings.
cmake -S . -B build-app -DUMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target umorvek umorvek-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TEXT'
UMorvek is built (build-app/ui/umorvek), but there is no display to show its window on.
Start it from a desktop session, or over SSH with X forwarding (ssh -X), or try it
on a virtual display: xvfb-run build-app/ui/umorvek
Without any display, the command-line companion runs the same operations:
build-app/cli/umorvek-cli --help
TEXT
    exit 1
fi
exec build-app/ui/umorvek
