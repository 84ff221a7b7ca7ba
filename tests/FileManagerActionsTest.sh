#!/usr/bin/env bash
# "Open in UMorvek" in the file managers' menus: Dolphin's service menu and
# the shared file-manager action name the entry for files and folders and
# hand the selected entries to umorvek as its FILEs, each whole, after
# "--"; the Nautilus script hands on the names Nautilus gives it (relative
# to the folder it starts the script in) the same way; and the window
# program takes what they hand on as FILEs, never as options.
#   FileManagerActionsTest.sh UMORVEK FOLDER
set -uo pipefail
umorvek=$1
folder=$(cd "$2" && pwd)

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in umorvek found first on PATH: it writes its arguments, each
# ended by a NUL, to the file UMORVEK_ARGUMENTS names.
mkdir "$work/bin" "$work/shown"
cat >"$work/bin/umorvek" <<'EOF'
#!/bin/sh
for argument in "$@"; do printf '%s\0' "$argument"; done >"$UMORVEK_ARGUMENTS"
EOF
chmod +x "$work/bin/umorvek"

# Names as a selection may hold them: a space, an option's look, quotes, a
# backslash, a newline, letters beyond ASCII, a folder.
names=("plain.txt" "with space.txt" "-x" "--help" "it's \"quoted\"" 'back\slash' $'new\nline' "é中.txt" "folder")
paths=()
for name in "${names[@]}"; do
    paths+=("$work/shown/$name")
done
# handed_on CASE COMMAND...: COMMAND, run in the folder shown, gives the
# stand-in exactly the arguments in wanted.
handed_on() {
    local case=$1
    shift
    rm -f "$work/got"
    (cd "$work/shown" && PATH=$work/bin:$PATH UMORVEK_ARGUMENTS=$work/got "$@") ||
        fail "$case: the command fails"
    cmp -s <(printf '%s\0' "${wanted[@]}") "$work/got" ||
        fail "$case: hands on '$(tr '\0' '|' <"$work/got" 2>/dev/null)'"
}

echo "--- the Nautilus script"
script="$folder/Open in UMorvek"
[ -x "$script" ] || fail "the Nautilus script is not executable"
wanted=(-- "${names[@]}")
handed_on "the Nautilus script" "$script" "${names[@]}"

# The value of KEY in [GROUP] of a desktop-entry file.
value() { awk -v group="[$2]" -v key="$3" '
    /^\[/ { inside = ($0 == group); next }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"; }
# One of a list's items (";" between them).
has_item() { tr ';' '\n' <<<"$1" | grep -qxF "$2"; }

# Each file: its action's group, and the key that holds its types.
for entry in "servicemenu:Desktop Action openInUMorvek:MimeType" "action:X-Action-Profile selected:MimeTypes"; do
    IFS=: read -r kind group types_key <<<"$entry"
    file=$folder/umorvek-$kind.desktop
    echo "--- $kind ($file)"
    [ -f "$file" ] || { fail "$file is missing"; continue; }
    if [ "$kind" = servicemenu ]; then
        [ "$(value "$file" "Desktop Entry" Type)" = Service ] || fail "$kind: not a service"
        has_item "$(value "$file" "Desktop Entry" Actions)" openInUMorvek || fail "$kind: Actions does not name the action"
        types=$(value "$file" "Desktop Entry" "$types_key")
        label=$(value "$file" "$group" Name)
    else
        [ "$(value "$file" "Desktop Entry" Type)" = Action ] || fail "$kind: not an action"
        has_item "$(value "$file" "Desktop Entry" Profiles)" selected || fail "$kind: Profiles does not name the profile"
        types=$(value "$file" "$group" "$types_key")
        label=$(value "$file" "Desktop Entry" Name)
    fi
    [ "$label" = "Open in UMorvek" ] || fail "$kind: named '$label'"
    [ "$(value "$file" "${group/X-Action-Profile selected/Desktop Entry}" Icon)" = umorvek ] || fail "$kind: not the program's icon"
    # all/all: every file and every folder.
    has_item "$types" all/all || fail "$kind: offered for '$types', not for every file and folder"
    exec_line=$(value "$file" "$group" Exec)
    [ "$exec_line" = "umorvek -- %F" ] || fail "$kind: Exec is '$exec_line'"
    # As the file manager runs it: %F is the full paths, one argument each.
    read -r -a command <<<"$exec_line"
    expanded=()
    for word in "${command[@]}"; do
        if [ "$word" = %F ]; then expanded+=("${paths[@]}"); else expanded+=("$word"); fi
    done
    wanted=(-- "${paths[@]}")
    handed_on "$kind" "${expanded[@]}"
done

# The real program takes them as FILEs: without a display it says that it
# has none, where an option it does not know would get the usage.
echo "--- umorvek with what they hand on"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$umorvek" -- "${paths[@]}" 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "umorvek -- PATHS exits with $status: $said"
grep -q '^umorvek: no display to show the window on' <<<"$said" || fail "umorvek -- PATHS says '$said'"

exit $failed
