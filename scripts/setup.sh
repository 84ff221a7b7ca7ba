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

# What every build needs.
BUILD_PACKAGES=(g++ cmake make pkg-config)
# What the tests need besides: GoogleTest and nettle, the independent oracle.
# the locale data lets the date text be tested in a locale of its own.
TEST_PACKAGES=(libgtest-dev nettle-dev locales)
