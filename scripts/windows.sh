# Sourced by scripts/test.sh --windows: builds the core, its tests,
# umorvek-cli.exe, umorvek.exe and the download (the installer, by NSIS, and
# the zip) for 64-bit Windows in build-windows/ and runs the tests under
# Wine, on a virtual display of their own (Xvfb) for the window's test.

ensure_packages cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest nsis xvfb
# A locale of another language, for the setup's pages in the system's
# language: Wine takes its language from the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE locale; the setup's pages are not tried" >&2
fi

# Wine runs as a user who is not root: as root it lets a read-only file be
# opened for writing, which Windows never does. Its home, prefix and the
# stage the test programs run from lie outside the clone, owned by that user,
# one set per clone: the tests install into the prefix, and a run ends by
# stopping its prefix's Wine, which must not stop another clone's tests.
if [ "$(id -u)" -eq 0 ]; then
    wine_user=nobody
else
    wine_user=$(id -un)
fi
wine_base=/tmp/umorvek-wine-$wine_user-$(pwd | cksum | cut -d' ' -f1)
if [ -e "$wine_base" ] && [ "$(stat -c %U "$wine_base")" != "$wine_user" ]; then
    rm -rf "$wine_base"
fi
mkdir -p "$wine_base/home" "$wine_base/prefix" "$wine_base/stage"
[ "$(id -u)" -ne 0 ] || chown -R "$wine_user:" "$wine_base"

export WINEPREFIX=$wine_base/prefix
export WINEDEBUG=-all
# No offer to install Mono or Gecko, which the tests never need, and no
# Linux menu entries made from the installer's Start-menu entry.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export UMORVEK_WINE_USER=$wine_user
export UMORVEK_WINE_HOME=$wine_base/home
export UMORVEK_WINE_STAGE=$wine_base/stage
export UMORVEK_WINE_RUNNER=$PWD/scripts/wine-run.sh
unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR

as_wine_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid="$wine_user" --regid="$(id -g "$wine_user")" --clear-groups env HOME="$UMORVEK_WINE_HOME" "$@"
    else
        HOME="$UMORVEK_WINE_HOME" "$@"
    fi
}

build=build-windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64.cmake \
    -DUMORVEK_BUILD_TESTS=ON -DUMORVEK_BUILD_GUI=ON -DUMORVEK_GTEST_SOURCE=/usr/src/googletest
cmake --build "$build" -j "$(nproc)"

# The display the window is tested on: a free one, open to the Wine user,
# gone when we are.
display_file=$(mktemp)
Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
export DISPLAY=:$(head -n1 "$display_file")
rm -f "$display_file"

# A persistent server and a booted prefix before the first test, or CTest
# waits on Wine's background services; the server goes when we do.
as_wine_user wineserver -p
trap 'as_wine_user wineserver -k || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
as_wine_user wineboot -i
# Wine draws the windows and their frames on a desktop of its own, as
# Windows does, rather than leaving the frames to a window manager the
# virtual display does not have.
as_wine_user wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
as_wine_user wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null
# Read when the desktop starts: the server starts again with it.
as_wine_user wineserver -k || true
as_wine_user wineserver -w
as_wine_user wineserver -p
# The regional settings the tests read dates and times in: the form the
# program uses where the system supplies none.
for setting in "sShortDate M/d/yy" "sTimeFormat h:mm:ss tt" "s1159 am" "s2359 pm"; do
    as_wine_user wine reg add 'HKCU\Control Panel\International' /v "${setting%% *}" /d "${setting#* }" /f >/dev/null
done
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
