# Sourced by the run and test scripts: installs the Debian packages named by
# the caller when any of them is missing, so that a second run is quick.

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# What every build needs: the desktop program is built with the rest.
BUILD_PACKAGES=(g++ cmake make pkg-config qt6-base-dev)
# What the desktop program needs to run: an X connection (the offscreen
# platform for the tests comes with Qt) and the fonts that stand in,
# metric for metric, for Arial and Courier New.
GUI_PACKAGES=(libqt6widgets6 fonts-liberation2)
# What the tests need besides: GoogleTest and nettle, the independent oracle.
# the locale data lets the date text be tested in a locale of its own.
# lintian, desktop-file-utils and appstream check the Debian package; the
# three shells (bash's completion system among them) run its completions.
TEST_PACKAGES=(libgtest-dev nettle-dev locales lintian desktop-file-utils appstream bash-completion zsh fish)
