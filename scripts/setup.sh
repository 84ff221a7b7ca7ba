# Sourced by the run and test scripts: installs the Debian packages named by
# the caller when any of them is missing, so that a second run is quick.
# When another program holds the package manager (an unattended upgrade, a
# software centre), it waits for it, up to UMORVEK_PACKAGE_LOCK_WAIT seconds
# (ten minutes unless set).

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
    export DEBIAN_FRONTEND=noninteractive
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
}

# Prints which process holds one of the package manager's locks ("process
# PID (NAME) holds FILE") and fails when none is held: dpkg's beside its
# status file, apt's in its lists and archives folders, each found in the
# kernel's list of locks by its device and inode.
package_lock_holder() {
    local lists archives status file major minor inode pid
    eval "$(apt-config shell lists Dir::State::Lists/d archives Dir::Cache::Archives/d status Dir::State::status/f)"
    for file in "${status%/*}/lock-frontend" "${status%/*}/lock" "${lists%/}/lock" "${archives%/}/lock"; do
        read -r major minor inode < <(stat -c '%Hd %Ld %i' "$file" 2>/dev/null) || continue
        pid=$(awk -v id="$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")" \
            '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
        if [ -n "$pid" ]; then
            echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "name unknown")) holds $file"
            return 0
        fi
    done
    return 1
}

# apt-get once no other program holds the package manager, waiting for it
# up to UMORVEK_PACKAGE_LOCK_WAIT seconds in all. apt-get waits for dpkg's
# lock itself (DPkg::Lock::Timeout) but gives up at once on its own locks,
# which "apt-get update" takes, so the wait before each try is ours; a try
# that failed while another program took a lock meanwhile is made again.
apt_get() {
    local wait=${UMORVEK_PACKAGE_LOCK_WAIT:-600}
    local deadline=$((SECONDS + wait))
    local sudo=() holder waiting= status
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    while :; do
        while holder=$(package_lock_holder); do
            if [ "$SECONDS" -ge "$deadline" ]; then
                echo "The package manager is still busy after $wait seconds: $holder." >&2
                echo "Run this again once that program has finished." >&2
                return 1
            fi
            if [ "$waiting" != "$holder" ]; then
                echo "Waiting for the package manager: $holder; giving up at $(date -d "+$((deadline - SECONDS)) seconds" +%H:%M:%S)." >&2
                waiting=$holder
            fi
            sleep 2
        done
        status=0
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" || status=$?
        if [ "$status" -ne 0 ] && [ "$SECONDS" -lt "$deadline" ] && package_lock_holder >/dev/null; then
            continue
        fi
        return "$status"
    done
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
