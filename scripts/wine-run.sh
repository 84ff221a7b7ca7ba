#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, for CTest:
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
# as the unprivileged user that scripts/test.sh prepared (UMORVEK_WINE_USER,
# in the prefix WINEPREFIX that user owns), from a copy in that user's stage
# folder (UMORVEK_WINE_STAGE), since the build folder may be out of its
# reach. As root, Wine would let a read-only file be opened for writing.
set -euo pipefail
program=$1
shift
copy="$UMORVEK_WINE_STAGE/$(basename "$program")"
cp "$program" "$copy"
chmod a+rx "$copy"
cd "$UMORVEK_WINE_STAGE"
if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid="$UMORVEK_WINE_USER" --regid="$(id -g "$UMORVEK_WINE_USER")" --clear-groups \
        env HOME="$UMORVEK_WINE_HOME" wine "$copy" "$@"
fi
exec wine "$copy" "$@"
