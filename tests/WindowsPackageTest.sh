#!/usr/bin/env bash
# The Windows download under Wine, as a Windows user meets it. Run by CTest
# in the environment scripts/windows.sh prepares (WINEPREFIX and the
# UMORVEK_WINE_* settings: Wine runs as an unprivileged user, without a
# display):
#   WindowsPackageTest.sh zip ZIP VERSION HAS_WINDOW
#       the zip holds exactly the programs, README.txt and LICENSE.txt, the
#       texts with Windows' line ends and without Markdown's links, and the
#       programs taken out of it run
#   WindowsPackageTest.sh resources ZIP RESOURCES_TEST.exe
#       the programs in the zip carry their manifest, version and icon
#   WindowsPackageTest.sh installer SETUP VERSION HAS_WINDOW PUBLISHER [PAGES.exe]
#       a silent install for all users puts the files under Program Files,
#       a Start-menu entry, an Apps & features entry and the Explorer
#       entries (the menu command, "Send to", the hash reports' type) in the
#       machine's registry; the installed umorvek-cli runs; a silent install
#       or uninstall refused (UMorvek running from the folder, a newer
#       version installed, a file that cannot be written or removed)
#       fails with its exit code and leaves the install as it was; a silent
#       uninstall takes all of it away again. The same for the current user
#       alone, with Program Files and the machine's Start menu not writable
#       (as for a user who is no administrator): everything in the user's
#       own folders and registry, and a report type another program has
#       left to it. Then through the pages by PAGES.exe
#       (tests/WindowsSetupPages.cpp), in German: NSIS' German texts, the
#       current user chosen on the first page, the finish page starting
#       UMorvek.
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
    echo "--- texts"
    # Notepad of older Windows shows a text whose lines end in LF alone as
    # one line; a Markdown link or picture names a file the download lacks.
    for text in README.txt LICENSE.txt; do
        [ -s "$folder/$text" ] || fail "$text is empty"
        ! grep -q $'[^\r]$' "$folder/$text" && [ "$(tail -c2 "$folder/$text" | tr '\r\n' RN)" = RN ] ||
            fail "$text has a line that does not end in CR LF"
        ! grep -nE '\]\(|!\[|^#+ ' "$folder/$text" || fail "$text holds Markdown"
        ! grep -q '@[A-Z_]*@' "$folder/$text" || fail "$text holds a name the build did not fill in"
    done
    grep -qF "version $version" "$folder/README.txt" || fail "README.txt does not name version $version"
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
    pages_helper=${6:-}
    drive=$WINEPREFIX/drive_c
    if [ "$has_window" = 1 ]; then
        main=umorvek.exe
        entry_name=UMorvek.lnk
    else
        main=umorvek-cli.exe
        entry_name="UMorvek command line.lnk"
    fi

    # A folder of the Wine user's as Windows names it, and a Windows path as
    # it lies here.
    user_folder() { wine_output cmd /c echo "%$1%" </dev/null; }
    unix_path() { realpath -m "$(as_wine_user winepath -u "$1" </dev/null 2>/dev/null)"; }
    local_app_data=$(user_folder LOCALAPPDATA)
    app_data=$(user_folder APPDATA)
    send_to="$(unix_path "$app_data\\Microsoft\\Windows\\SendTo")/UMorvek.lnk"
    machine_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"

    # What an install mode puts where: its folder as Windows names it, the
    # registry root of its entries, its Start menu, the rights its
    # uninstaller asks for.
    set_mode() {
        case $1 in
        all)
            windows_folder='C:\Program Files\UMorvek'
            root=HKLM
            menu=$machine_menu
            level=requireAdministrator
            ;;
        current)
            windows_folder="$local_app_data\\Programs\\UMorvek"
            root=HKCU
            menu="$(unix_path "$app_data")/Microsoft/Windows/Start Menu/Programs"
            level=asInvoker
            ;;
        esac
        install_mode=$1
        folder=$(unix_path "$windows_folder")
        key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UMorvek"
        classes="$root\\Software\\Classes"
        shortcut="$menu/$entry_name"
        uninstaller="$windows_folder\\uninstall.exe"
    }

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
            as_wine_user wine "$windows_folder\\umorvek.exe" </dev/null >/dev/null 2>&1 &
            ;;
        umorvek-cli.exe)
            rm -f "$scratch/password"
            mkfifo "$scratch/password"
            echo "a file" >"$scratch/waiting"
            chmod -R a+rwX "$scratch"
            exec {password}<>"$scratch/password"
            as_wine_user wine "$windows_folder\\umorvek-cli.exe" --password-stdin encrypt \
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

    # A registry value as reg shows it, empty when there is none; (Default)
    # is the key's own.
    reg_value() {
        local output
        if [ "$2" = "(Default)" ]; then
            output=$(wine_output reg query "$1" /ve </dev/null 2>/dev/null) || return 0
        else
            output=$(wine_output reg query "$1" /v "$2" </dev/null 2>/dev/null) || return 0
        fi
        awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$output"
    }
    reg_has() {
        as_wine_user wine reg query "$@" </dev/null >/dev/null 2>&1
    }

    # Whatever an earlier run left, in both modes, so that this one starts
    # from a machine without UMorvek.
    clean() {
        local mode
        for mode in all current; do
            set_mode "$mode"
            [ ! -d "$folder" ] || chmod u+w "$folder"
            rm -rf "$folder" "$shortcut"
            for entry in "$key" "$classes\\AllFilesystemObjects\\shell\\UMorvek" "$classes\\UMorvek.HashReport" \
                "$classes\\.hsh"; do
                run_quietly as_wine_user wine reg delete "$entry" /f || true
            done
        done
        rm -f "$send_to"
    }

    # The batch file, the file umorvek-cli is kept waiting on and the copy of
    # the installed README.txt; the program kept running, stopped however
    # the test ends, and the machine's folders writable again.
    scratch=$(mktemp -d -p "$UMORVEK_WINE_STAGE")
    running=
    trap 'stop_program; chmod u+w "$drive/Program Files" "$machine_menu"; rm -rf "$scratch"' EXIT
    clean
    before=$(ls -A "$drive/Program Files")

    # What a silent install of the current mode must have made.
    check_installed() {
        local report_type=$1
        installed=$(ls -A "$folder" 2>/dev/null | sort)
        echo "$installed"
        [ "$installed" = "$( (expected_files "$has_window"; echo uninstall.exe) | sort)" ] ||
            fail "$windows_folder does not hold exactly the programs, the texts and the uninstaller"
        check_version "$windows_folder\\umorvek-cli.exe" umorvek-cli "$version"
        grep -qaF "level=\"$level\"" "$folder/uninstall.exe" ||
            fail "the uninstaller does not ask for the rights $level"

        echo "--- Start menu"
        if [ -f "$shortcut" ]; then
            # The shortcut's strings are UTF-16; ASCII ones read without the zeros.
            strings=$(tr -d '\0' <"$shortcut")
            if [ "$has_window" = 1 ]; then
                grep -qF "$windows_folder\\umorvek.exe" <<<"$strings" ||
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
            fail "no Start-menu entry $shortcut"
        fi

        echo "--- Apps & features"
        entry=$(wine_output reg query "$key") || fail "no key $key"
        echo "$entry"
        expected_values=(
            "DisplayName=UMorvek"
            "DisplayVersion=$version"
            "Publisher=$publisher"
            "DisplayIcon=$windows_folder\\$main,0"
            "InstallLocation=$windows_folder"
            "UninstallString=\"$windows_folder\\uninstall.exe\""
            "QuietUninstallString=\"$windows_folder\\uninstall.exe\" /S"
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

        [ "$has_window" = 1 ] || return 0
        echo "--- Explorer"
        # Each row: a key, a value's name, what it holds. The commands give
        # the entries after "--", so that none is taken for an option.
        local program="$windows_folder\\umorvek.exe" row name wanted actual
        local rows=(
            "$classes\\AllFilesystemObjects\\shell\\UMorvek|(Default)|UMorvek"
            "$classes\\AllFilesystemObjects\\shell\\UMorvek|Icon|$program,0"
            "$classes\\AllFilesystemObjects\\shell\\UMorvek|MultiSelectModel|Single"
            "$classes\\AllFilesystemObjects\\shell\\UMorvek\\command|(Default)|\"$program\" -- \"%1\""
            "$classes\\UMorvek.HashReport\\shell\\open\\command|(Default)|\"$program\" --reports -- \"%1\""
            "$classes\\.hsh|(Default)|$report_type"
        )
        for row in "${rows[@]}"; do
            IFS='|' read -r entry_key name wanted <<<"$row"
            actual=$(reg_value "$entry_key" "$name")
            echo "$entry_key $name: $actual"
            [ "$actual" = "$wanted" ] || fail "$entry_key $name is '$actual', not '$wanted'"
        done
        reg_has "$classes\\.hsh\\OpenWithProgids" /v UMorvek.HashReport ||
            fail "UMorvek is not among the programs that open hash reports"
        if [ -f "$send_to" ]; then
            grep -qF "$program" <<<"$(tr -d '\0' <"$send_to")" || fail "the \"Send to\" entry does not start umorvek.exe"
        else
            fail "no \"Send to\" entry $send_to"
        fi
    }
    value() {
        awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$entry"
    }

    # The quiet command as Apps & features runs it. The uninstaller's own
    # file, which Windows lets no running program remove, and the folder go
    # a moment after it has returned, so that is awaited.
    uninstall_quietly() {
        entry=$(wine_output reg query "$key" </dev/null) || true
        quiet=$(value QuietUninstallString)
        program=${quiet#\"}
        program=${program%%\"*}
        read -ra arguments <<<"${quiet##*\"}"
        run_quietly as_wine_user wine "$program" "${arguments[@]}" || fail "the uninstaller exits with $?"
        uninstalled() {
            [ ! -e "$folder" ] && [ ! -e "$shortcut" ] && ! reg_has "$key"
        }
        for _ in $(seq 60); do
            uninstalled && break
            sleep 1
        done
        [ ! -e "$folder" ] || fail "$windows_folder is left: $(ls -A "$folder" | tr '\n' ' ')"
        [ "$(ls -A "$drive/Program Files")" = "$before" ] || fail "Program Files is not as it was before the install"
        [ ! -e "$shortcut" ] || fail "the Start-menu entry is left"
        ! reg_has "$key" || fail "the Apps & features entry is left"
        [ ! -e "$send_to" ] || fail "the \"Send to\" entry is left"
        for entry_key in "$classes\\AllFilesystemObjects\\shell\\UMorvek" "$classes\\UMorvek.HashReport"; do
            ! reg_has "$entry_key" || fail "$entry_key is left"
        done
        ! reg_has "$classes\\.hsh\\OpenWithProgids" /v UMorvek.HashReport ||
            fail "UMorvek is left among the programs that open hash reports"
    }

    # An administrator is asked to confirm; anyone else installs as they are.
    grep -qaF 'level="highestAvailable"' "$package" || fail "the setup does not ask for the highest rights the user has"

    echo "--- for all users: silent install"
    set_mode all
    run_quietly "$UMORVEK_WINE_RUNNER" "$package" /S || fail "the installer exits with $?"
    check_installed UMorvek.HashReport

    echo "--- for all users: refused"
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
    # Each case: what holds during the run (a program running from the
    # folder, a newer version listed, README.txt missing in a folder that
    # may not be written to), the command, its exit code: 3 running, 4 newer,
    # 2 a file that could not be written or removed, 5 two install modes.
    # Every case leaves the older UMorvek there.
    refused() {
        local row condition command expected arguments state status
        older
        for row in "$@"; do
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
    }
    cases=(
        "umorvek-cli.exe|setup /S|3"
        "umorvek-cli.exe|uninstall /S|3"
        "newer|setup /S|4"
        "read-only folder|setup /S|2"
        "read-only folder|uninstall /S|2"
        "-|setup /S /ALLUSERS /CURRENTUSER|5"
    )
    [ "$has_window" = 0 ] || cases+=("umorvek.exe|setup /S|3" "umorvek.exe|uninstall /S|3")
    refused "${cases[@]}"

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

    echo "--- for all users: silent uninstall"
    uninstall_quietly
    [ "$has_window" = 0 ] || ! reg_has "$classes\\.hsh" || fail "the hash reports' type is left"

    echo "--- for the current user: silent install, without writing to the machine's folders"
    set_mode current
    # Hash reports opened by another program, which keeps them.
    run_quietly as_wine_user wine reg add "$classes\\.hsh" /ve /d Other.Report /f || fail "no report type of another program"
    chmod a-w "$drive/Program Files" "$machine_menu"
    status=0
    run_quietly "$UMORVEK_WINE_RUNNER" "$package" /S /CURRENTUSER || status=$?
    [ "$status" = 0 ] || fail "the installer for the current user exits with $status"
    check_installed Other.Report
    echo "--- for the current user: refused"
    # Without a switch too: the setup takes the mode of the install there is.
    refused "umorvek-cli.exe|setup /S /CURRENTUSER|3" "umorvek-cli.exe|uninstall /S|3" \
        "newer|setup /S /CURRENTUSER|4" "newer|setup /S|4"
    for entry_key in "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UMorvek" \
        "HKLM\\Software\\Classes\\AllFilesystemObjects\\shell\\UMorvek" "HKLM\\Software\\Classes\\UMorvek.HashReport"; do
        ! reg_has "$entry_key" || fail "the install for the current user made $entry_key"
    done
    echo "--- for the current user: silent uninstall"
    uninstall_quietly
    chmod u+w "$drive/Program Files" "$machine_menu"
    [ "$(reg_value "$classes\\.hsh" "(Default)")" = Other.Report ] ||
        fail "the uninstall took the hash reports from the program that had them"
    clean

    echo "--- the pages, in the language of the system"
    # German, whose texts are NSIS' own: the setup's caption and those of
    # its language file, each a line of what the setup showed.
    nsis=$(makensis -HDRINFO 2>/dev/null | grep -o 'NSISDIR=[^,]*' | cut -d= -f2)
    german_text() {
        sed -n "s/^ *\${LangFileString} $1 \"\(.*\)\"\r\?$/\1/p" "$nsis/Contrib/Language files/German.nsh" |
            sed 's/\$(^NameDA)/UMorvek/g'
    }
    if [ -z "$pages_helper" ]; then
        echo "note: no program to go through the pages with"
    elif ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        echo "note: no de_DE locale, so Wine has no German; the pages are not tried"
    else
        set_mode current
        title=$(sed -n '/^# ^SetupCaption/{n;p}' "$nsis/Contrib/Language files/German.nlf" | tr -d '\r' |
            sed 's/\$(^Name)/UMorvek/')
        # Lines the helper prints: the mode page as the setup opens it, the
        # folder that choosing the current user gives, the finish page's
        # offers to show the readme and to start the window (checked), and
        # the end of a setup that went through.
        expected_lines=(
            "title: $title"
            "page: radio"
            "  radio 1 $(german_text MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS)"
            "  radio 0 $(german_text MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER)"
            "page: edit"
            "  edit $windows_folder"
            "page: check"
            "  check 0 $(german_text MUI_TEXT_FINISH_SHOWREADME)"
            "exit: 0"
        )
        [ "$has_window" = 0 ] || expected_lines+=("  check 1 $(german_text MUI_TEXT_FINISH_RUN)")
        # Wine takes the language from the locale, and a program started in
        # another locale writes that locale's regional settings over the
        # ones the other tests read (this test runs alone): they are put
        # back once the setup has ended.
        chmod -R a+rwX "$scratch"
        run_quietly as_wine_user wine reg export 'HKCU\Control Panel\International' \
            "$(windows_path "$scratch")\\international.reg" /y || fail "the regional settings cannot be saved"
        pages=$(LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 UMORVEK_WINE_BESIDE=$package \
            "$UMORVEK_WINE_RUNNER" "$pages_helper" "$(basename "$package")" </dev/null 2>/dev/null | tr -d '\r') ||
            fail "the pages do not all come"
        run_quietly as_wine_user wine reg import "$(windows_path "$scratch")\\international.reg" ||
            fail "the regional settings cannot be put back"
        echo "$pages"
        for line in "${expected_lines[@]}"; do
            grep -qxF -- "$line" <<<"$pages" || fail "the pages do not show '$line'"
        done
        if [ "$has_window" = 1 ]; then
            # Finish with its box checked starts the window from the folder.
            for _ in $(seq 100); do
                running=$(grep -lsF "$folder/umorvek.exe" /proc/[0-9]*/maps | head -n1 | cut -d/ -f3) || true
                [ -z "$running" ] || break
                sleep 0.1
            done
            [ -n "$running" ] || fail "Finish does not start UMorvek"
            stop_program
        fi
        reg_has "$key" || fail "the install through the pages is not listed in $key"
        uninstall_quietly
        clean
    fi
    ;;

*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

exit $failed
