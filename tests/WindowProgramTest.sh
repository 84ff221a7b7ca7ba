#!/usr/bin/env bash
# The window program's command line: its manual page names the options its
# help names (and says what the encryption does not protect); an unknown
# option is refused with the usage, "--" anywhere ends the options, and a
# display that cannot be opened gets the one line that no display gets,
# never Qt's abort. The desktop entry offers it for files and folders.
#   WindowProgramTest.sh UMORVEK MAN_PAGE DESKTOP_ENTRY
set -uo pipefail
umorvek=$1
man=$2
desktop=$3

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# A set of words, one line; "--", which ends the options, is not one of them.
sorted() { tr ' ' '\n' | grep -vxE -- '(--)?' | sort -u | tr '\n' ' '; }
options_in() { grep -oE -- '-(-[a-z][a-z-]*|[a-zA-Z])\b' | sorted; }

help=$("$umorvek" --help) || fail "--help exits with $?"
help_options=$(grep -E '^ +-' <<<"$help" | options_in)
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$man" | sed 's/\\-/-/g')
man_options=$(options_in <<<"$synopsis")
listed=$(sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$man" | grep -A1 '^\.TP' | grep -v '^\.TP' | sed 's/\\-/-/g' | options_in)
[ "$help_options" = "$man_options" ] || fail "the manual page's synopsis: '$man_options', the help: '$help_options'"
[ "$help_options" = "$listed" ] || fail "the manual page's OPTIONS: '$listed', the help: '$help_options'"
grep -qxF '.SH WHAT THE ENCRYPTION DOES NOT PROTECT' "$man" || fail "the manual page does not say what the encryption does not protect"
echo "options: $help_options"

# The program without any display or with one that is gone; a window that
# opened all the same is ended by the time limit.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60)
gone=90
while [ -e /tmp/.X11-unix/X$gone ]; do gone=$((gone + 1)); done
gone_display=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$gone timeout 60)

no_display_line="umorvek: no display to show the window on; start it from a desktop session, or use umorvek-cli, which needs none"
usage="Usage: umorvek [OPTION]... [FILE]...
Try 'umorvek --help' for more information."
# Each case: how it runs, its arguments, the exit status, standard error.
check() {
    local how=$1 status=$2 wanted=$3
    shift 3
    local -n run=$how
    local err got
    err=$("${run[@]}" "$umorvek" "$@" 2>&1 >/dev/null)
    got=$?
    [ "$got" = "$status" ] || fail "$how $*: exit status $got, wanted $status"
    [ "$err" = "$wanted" ] || fail "$how $*: said '$err', wanted '$wanted'"
}
check no_display 64 "umorvek: unrecognized option '--bogus'
$usage" --bogus -x a.txt -- -y
check no_display 64 "umorvek: invalid option -- 'x'
$usage" a.txt -x
check no_display 64 "umorvek: option '--help' doesn't allow an argument
$usage" --help=1
check no_display 1 "$no_display_line" a.txt -- --bogus -x
check no_display 1 "$no_display_line" -- --help
check no_display 1 "$no_display_line" a.txt
check gone_display 1 "$no_display_line" a.txt
check gone_display 1 "$no_display_line" -- -y
check gone_display 64 "umorvek: unrecognized option '--bogus'
$usage" --bogus
check no_display 0 "" a.txt --help -- -x

# "Open with" lists it for every file and folder.
mime=$(sed -n 's/^MimeType=//p' "$desktop")
for type in application/octet-stream inode/directory; do
    grep -qE "(^|;)$type(;|$)" <<<"$mime" || fail "the desktop entry's MimeType '$mime' lacks $type"
done
grep -qxF 'Exec=umorvek %F' "$desktop" || fail "the desktop entry does not hand the files on"

exit $failed
