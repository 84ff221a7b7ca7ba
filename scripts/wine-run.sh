#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, for CTest:
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
# as the unprivileged user that scripts/test.sh prepared (UMORVEK_WINE_USER,
# in the prefix WINEPREFIX that user owns), from a copy in that user's stage
# folder (UMORVEK_WINE_STAGE), since the build folder may be out of its
# reach. As root, Wine would let a read-only file be opened for writing.
# Each run has a copy of its own: Wine maps the program's file, and another
# run must not write over it meanwhile. The programs named in
# UMORVEK_WINE_BESIDE (separated by ':') are copied beside it, for a test
# that starts them.
set -euo pipefail
program=$1
shift
run=$(mktemp -d -p "$UMORVEK_WINE_STAGE")
trap 'rm -rf "$run"' EXIT
cp "$program" "$run/"
IFS=: read -r -a beside <<< "${UMORVEK_WINE_BESIDE:-}"
for other in "${beside[@]}"; do
    cp "$other" "$run/"
done
chmod -R a+rX "$run"
cd "$run"
status=0
if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$UMORVEK_WINE_USER" --regid="$(id -g "$UMORVEK_WINE_USER")" --clear-groups \
        env HOME="$UMORVEK_WINE_HOME" wine "$run/$(basename "$program")" "$@" || status=$?
else
    wine "$run/$(basename "$program")" "$@" || status=$?
fi
exit "$status"
