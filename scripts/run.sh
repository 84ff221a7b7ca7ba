#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DUMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
echo "The desktop program is not built yet: the file operations are, and are exercised by scripts/test.sh." >&2
