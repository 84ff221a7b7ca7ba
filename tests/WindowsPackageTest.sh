#!/usr/bin/env bash
# The Windows download under Wine, as a Windows user meets it. Run by CTest
# in the environment scripts/windows.sh prepares (WINEPREFIX and the
# UMORVEK_WINE_* settings: Wine runs as an unprivileged user, without a
# display):
#   WindowsPackageTest.sh zip ZIP VERSION HAS_WINDOW
#       the zip holds exactly the programs, README.txt and LICENSE.txt, and
#       the programs taken out of it run
#   WindowsPackageTest.sh resources ZIP RESOURCES_TEST.exe
#       the programs in the zip carry their manifest, version and icon
#   WindowsPackageTest.sh installer SETUP VERSION HAS_WINDOW PUBLISHER
#       a silent install puts the files under Program Files, a Start-menu
#       entry and an Apps & features entry; the installed umorvek-cli runs;
#       a silent install or uninstall refused (UMorvek running from the
#       folder, a newer version installed, a file that cannot be written or
#       removed) fails with its exit code and leaves the install as it was;
#       a silent uninstall takes all of it away again
set -euo pipefail
mode=$1
package=$2

if [ -z "${UMORVEK_WINE_STAGE:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    echo "run through scripts/test.sh --windows, which prepares Wine for the tests" >&2
    exit 77
fi

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

as_wine_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid="$UMORVEK_WINE_USER" --regid="$(id -g "$UMORVEK_WINE_USER")" --clear-groups \
            env HOME="$UMORVEK_WINE_HOME" "$@"
    else
        HOME="$UMORVEK_WINE_HOME" "$@"
    fi
}

# A Windows path of a Unix one, through Wine's drive Z:.
windows_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

# The output of a Windows console program, without its carriage returns.
wine_output() {
    as_wine_user wine "$@" | tr -d '\r'
}

expected_files() {
    local has_window=$1
    printf '%s\n' LICENSE.txt README.txt umorvek-cli.exe
    [ "$has_window" = 0 ] || echo umorvek.exe
}

# The zip taken out, where the Wine user can read it.
extract_zip() {
    local folder
    folder=$(mktemp -d -p "$UMORVEK_WINE_STAGE")
    (cd "$folder" && cmake -E tar xf "$package")
    chmod -R a+rX "$folder"
    echo "$folder"
}

check_version() {
    local program=$1 name=$2 version=$3
    local output
    output=$(wine_output "$program" --version) || fail "$name --version exits with $?"
    # Its name and version, then the copyright and the licence.
    [ "$(head -n1 <<<"$output")" = "$name $version" ] && grep -q '^Copyright (C) ' <<<"$output" ||
        fail "$name --version prints '$output'"
}

case $mode in
zip)
    version=$3
    has_window=$4
    listing=$(cmake -E tar tf "$package" | sort)
    echo "--- listing"
    echo "$listing"
    [ "$listing" = "$(expected_files "$has_window" | sort)" ] ||
        fail "the zip does not hold exactly: $(expected_files "$has_window" | tr '\n' ' ')"
    folder=$(extract_zip)
    trap 'rm -rf "$folder"' EXIT
    check_version "$(windows_path "$folder")\\umorvek-cli.exe" umorvek-cli "$version"
    ;;

resources)
    checker=$3
    folder=$(extract_zip)
    trap 'rm -rf "$folder"' EXIT
    programs=()
    for program in "$folder"/*.exe; do
        programs+=("$(windows_path "$program")")
    done
    "$UMORVEK_WINE_RUNNER" "$checker" "${programs[@]}" || failed=1
    ;;

installer)
    version=$3
    has_window=$4
    publisher=$5
    drive=$WINEPREFIX/drive_c
    folder="$drive/Program Files/UMorvek"
    key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\UMorvek'
    menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
    if [ "$has_window" = 1 ]; then
        shortcut="$menu/UMorvek.lnk"
        main=umorvek.exe
    else
        shortcut="$menu/UMorvek command line.lnk"
        main=umorvek-cli.exe
    fi
    uninstaller='C:\Program Files\UMorvek\uninstall.exe'

    # The setup and the uninstaller, which print nothing, run without this
    # test's output: the first program to want Wine's desktop starts it with
    # what that program was given, and CTest would wait for the desktop,
    # which outlives the test while any other test's program runs.
    run_quietly() {
        "$@" </dev/null >/dev/null 2>&1
    }

    # An installed program started so that it keeps running: the window, or
    # umorvek-cli waiting for a password on a pipe that never gives one. It
    # runs once Wine has mapped its file; running is then its process.
    start_program() {
        local program=$1 pid
        case $program in
        umorvek.exe)
            as_wine_user wine "C:\\Program Files\\UMorvek\\umorvek.exe" </dev/null >/dev/null 2>&1 &
            ;;
        umorvek-cli.exe)
            rm -f "$scratch/password"
            mkfifo "$scratch/password"
            echo "a file" >"$scratch/waiting"
            chmod -R a+rwX "$scratch"
            exec {password}<>"$scratch/password"
            as_wine_user wine "C:\\Program Files\\UMorvek\\umorvek-cli.exe" --password-stdin encrypt \
                "$(windows_path "$scratch")\\waiting" <&"$password" >/dev/null 2>&1 &
            exec {password}>&-
            ;;
        esac
        for _ in $(seq 300); do
            pid=$(grep -lsF "$folder/$program" /proc/[0-9]*/maps | head -n1 | cut -d/ -f3) || true
            if [ -n "$pid" ]; then
                running=$pid
                return 0
            fi
            sleep 0.1
        done
        fail "$program does not start"
        return 1
    }
    stop_program() {
        [ -n "$running" ] || return 0
        kill "$running" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$running" 2>/dev/null || break
            sleep 0.1
        done
        running=
        wait
    }

    # The batch file, the file umorvek-cli is kept waiting on and the copy of
    # the installed README.txt; the program kept running, stopped however
    # the test ends.
    scratch=$(mktemp -d -p "$UMORVEK_WINE_STAGE")
    running=
    trap 'stop_program; rm -rf "$scratch"' EXIT
    # Whatever an earlier run left, so that this one starts from a machine
    # without UMorvek.
    [ ! -d "$folder" ] || chmod u+w "$folder"
    rm -rf "$folder" "$shortcut"
    as_wine_user wine reg delete "$key" /f >/dev/null 2>&1 || true
    before=$(ls -A "$drive/Program Files")

    echo "--- silent install"
    run_quietly "$UMORVEK_WINE_RUNNER" "$package" /S || fail "the installer exits with $?"
    installed=$(ls -A "$folder" 2>/dev/null | sort)
    echo "$installed"
    [ "$installed" = "$( (expected_files "$has_window"; echo uninstall.exe) | sort)" ] ||
        fail "Program Files\\UMorvek does not hold exactly the programs, the texts and the uninstaller"
    check_version 'C:\Program Files\UMorvek\umorvek-cli.exe' umorvek-cli "$version"

    echo "--- Start menu"
    if [ -f "$shortcut" ]; then
        # The shortcut's strings are UTF-16; ASCII ones read without the zeros.
        strings=$(tr -d '\0' <"$shortcut")
        if [ "$has_window" = 1 ]; then
            grep -qF 'C:\Program Files\UMorvek\umorvek.exe' <<<"$strings" ||
                fail "the Start-menu entry does not start umorvek.exe"
        else
            # The console's command as cmd.exe reads it, run to its end (/c
            # for /k) from a batch file: the usage of umorvek-cli, found on
            # the PATH the entry sets, then the folder it leaves the user in.
            command=$(grep -ao '/k ".* --help"' <<<"$strings") || true
            if grep -qF '\cmd.exe' <<<"$strings" && [ -n "$command" ]; then
                inner=${command#/k \"}
                printf '%s\r\n' "@cmd.exe /c \"${inner%\"} && cd\"" >"$scratch/entry.bat"
                chmod -R a+rX "$scratch"
                console=$(wine_output cmd /c "$(windows_path "$scratch")\\entry.bat" </dev/null) || true
                echo "$console" | sed -n '1p;$p'
                [[ "$(head -n1 <<<"$console")" == "Usage: umorvek-cli "* ]] ||
                    fail "the Start-menu entry's console does not run umorvek-cli"
                [ "$(tail -n1 <<<"$console")" = "$(wine_output cmd /c echo %USERPROFILE%)" ] ||
                    fail "the Start-menu entry's console does not start in the user's folder"
            else
                fail "the Start-menu entry does not open a console with umorvek-cli"
            fi
        fi
    else
        fail "no Start-menu entry $(basename "$shortcut")"
    fi

    echo "--- Apps & features"
    entry=$(wine_output reg query "$key") || fail "no key $key"
    echo "$entry"
    value() {
        awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$entry"
    }
    expected_values=(
        "DisplayName=UMorvek"
        "DisplayVersion=$version"
        "Publisher=$publisher"
        "DisplayIcon=C:\\Program Files\\UMorvek\\$main,0"
        "InstallLocation=C:\\Program Files\\UMorvek"
        "UninstallString=\"C:\\Program Files\\UMorvek\\uninstall.exe\""
        "QuietUninstallString=\"C:\\Program Files\\UMorvek\\uninstall.exe\" /S"
        "NoModify=0x1"
        "NoRepair=0x1"
    )
    for pair in "${expected_values[@]}"; do
        actual=$(value "${pair%%=*}")
        [ "$actual" = "${pair#*=}" ] || fail "${pair%%=*} is '$actual', not '${pair#*=}'"
    done
    # The size in KiB, as Apps & features shows it: that of the files.
    size=$((($(find "$folder" -type f -printf '%s+'; echo 0)) / 1024))
    estimated=$(($(value EstimatedSize)))
    [ "$estimated" -gt 0 ] && [ $((estimated - size)) -le 1 ] && [ $((size - estimated)) -le 1 ] ||
        fail "EstimatedSize is $estimated KiB, the files take $size KiB"

    echo "--- refused: UMorvek running, a newer version installed, a file that cannot be changed"
    # An older UMorvek as the setup finds it: an older version listed, and a
    # README.txt of its own, which an install that went ahead would replace.
    cp "$folder/README.txt" "$scratch/README.txt"
    list_version() {
        run_quietly as_wine_user wine reg add "$key" /v DisplayVersion /d "$1" /f || fail "version $1 cannot be listed"
    }
    older() {
        list_version 0.0.1
        as_wine_user tee -a "$folder/README.txt" <<<"the older README" >/dev/null
    }
    # What a refused run must leave as it was: the entry with its version,
    # the files with their bytes, the Start-menu entry.
    install_state() {
        wine_output reg query "$key" </dev/null 2>&1 || true
        (cd "$folder" && find . -type f -exec sha256sum {} + | sort) || true
        [ ! -e "$shortcut" ] || echo "Start-menu entry"
    }
    run_case() {
        local command=$1
        shift
        case $command in
        setup) run_quietly "$UMORVEK_WINE_RUNNER" "$package" "$@" ;;
        uninstall) run_quietly as_wine_user wine "$uninstaller" "$@" ;;
        esac
    }
    older
    # Each case: what holds during the run (a program running from the
    # folder, a newer version listed, README.txt missing in a folder that
    # may not be written to), the command, its exit code: 3 running, 4 newer,
    # 2 a file that could not be written or removed.
    cases=(
        "umorvek-cli.exe|setup /S|3"
        "umorvek-cli.exe|uninstall /S|3"
        "newer|setup /S|4"
        "read-only folder|setup /S|2"
        "read-only folder|uninstall /S|2"
    )
    [ "$has_window" = 0 ] || cases+=("umorvek.exe|setup /S|3" "umorvek.exe|uninstall /S|3")
    for row in "${cases[@]}"; do
        IFS='|' read -r condition command expected <<<"$row"
        read -ra arguments <<<"$command"
        case $condition in
        *.exe) start_program "$condition" || continue ;;
        newer) list_version 99.0.0 ;;
        "read-only folder")
            rm "$folder/README.txt"
            chmod a-w "$folder"
            ;;
        esac
        state=$(install_state)
        status=0
        run_case "${arguments[@]}" || status=$?
        echo "$condition: $command exits with $status"
        [ "$status" = "$expected" ] || fail "$condition: $command exits with $status, not $expected"
        [ "$(install_state)" = "$state" ] || fail "$condition: $command changed the install:
$(diff <(echo "$state") <(install_state))"
        case $condition in
        *.exe) stop_program ;;
        "read-only folder")
            chmod u+w "$folder"
            older
            ;;
        newer) older ;;
        esac
    done

    echo "--- accepted: an upgrade once UMorvek has stopped, a downgrade by /ALLOWDOWNGRADE"
    # Each case: the version listed before, the setup's arguments; each
    # installs this version whole.
    for row in "0.0.1|/S" "99.0.0|/S /ALLOWDOWNGRADE"; do
        IFS='|' read -r listed command <<<"$row"
        read -ra arguments <<<"$command"
        older
        list_version "$listed"
        status=0
        run_case setup "${arguments[@]}" || status=$?
        entry=$(wine_output reg query "$key" </dev/null) || true
        echo "$listed: setup $command exits with $status, lists $(value DisplayVersion)"
        [ "$status" = 0 ] || fail "over $listed: setup $command exits with $status"
        [ "$(value DisplayVersion)" = "$version" ] || fail "over $listed: setup $command lists $(value DisplayVersion)"
        cmp -s "$folder/README.txt" "$scratch/README.txt" || fail "over $listed: setup $command leaves the older README.txt"
    done

    echo "--- silent uninstall"
    # The quiet command as Apps & features runs it. The uninstaller's own
    # file, which Windows lets no running program remove, and the folder go
    # a moment after it has returned, so that is awaited.
    quiet=$(value QuietUninstallString)
    program=${quiet#\"}
    program=${program%%\"*}
    read -ra arguments <<<"${quiet##*\"}"
    run_quietly as_wine_user wine "$program" "${arguments[@]}" || fail "the uninstaller exits with $?"
    uninstalled() {
        [ ! -e "$folder" ] && [ ! -e "$shortcut" ] && ! as_wine_user wine reg query "$key" >/dev/null 2>&1
    }
    for _ in $(seq 60); do
        uninstalled && break
        sleep 1
    done
    [ ! -e "$folder" ] || fail "Program Files\\UMorvek is left: $(ls -A "$folder" | tr '\n' ' ')"
    [ "$(ls -A "$drive/Program Files")" = "$before" ] || fail "Program Files is not as it was before the install"
    [ ! -e "$shortcut" ] || fail "the Start-menu entry is left"
    if as_wine_user wine reg query "$key" >/dev/null 2>&1; then
        fail "the Apps & features entry is left"
    fi
    ;;

*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

exit $failed
