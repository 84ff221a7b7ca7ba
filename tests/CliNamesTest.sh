#!/usr/bin/env bash
# The help, the manual page's synopsis and the completions for bash, zsh and
# fish name the same commands and options, so that none of them promises
# what the program does not take, or hides what it does.
#   CliNamesTest.sh UMORVEK_CLI MAN_PAGE COMPLETION_FOLDER
set -euo pipefail
cli=$1
man=$2
completion=$3

# A set of words, one line; "--", which ends the options, is not one of them.
sorted() { tr ' ' '\n' | grep -vxE -- '(--)?' | sort -u | tr '\n' ' '; }

# The help: the indented lines of the command and option lists.
help=$("$cli" --help)
help_commands=$(grep -oE '^  [a-z]+ {2,}' <<<"$help" | sorted)
help_options=$(grep -E '^ +-' <<<"$help" | grep -oE -- '-(-[a-z][a-z-]*|[a-zA-Z])\b' | sorted)

# The manual page: the synopsis for the options, the COMMANDS section.
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$man" | sed 's/\\-/-/g')
man_options=$(grep -oE -- '-(-[a-z][a-z-]*|[a-zA-Z])\b' <<<"$synopsis" | sorted)
man_commands=$(sed -n '/^\.SH COMMANDS/,/^\.SH/p' "$man" | grep -A1 '^\.TP' | sed -n 's/^\.B \([a-z]*\)$/\1/p' | sorted)

bash_file=$completion/umorvek-cli.bash
bash_options=$(sed -n "s/^ *local options='\(.*\)'$/\1/p" "$bash_file" | sorted)
bash_commands=$(sed -n "s/.*compgen -W '\([a-z ]*\)'.*/\1/p" "$bash_file" | sorted)

zsh_file=$completion/_umorvek-cli
zsh_options=$(grep -E "^ +'" "$zsh_file" | grep -oE -- "(^|[ '{,(])-(-[a-z][a-z-]*|[a-zA-Z])\b" | grep -oE -- '-.*' | sorted)
zsh_commands=$(grep -oE "^ +'[a-z]+:" "$zsh_file" | tr -d " ':" | sorted)

fish_file=$completion/umorvek-cli.fish
fish_lines=$(grep '^complete ' "$fish_file")
fish_options=$( (grep -oE -- '-l [a-z-]+' <<<"$fish_lines" | sed 's/-l /--/'; grep -oE -- '-s [a-zA-Z]' <<<"$fish_lines" | sed 's/-s /-/') | sorted)
fish_commands=$(grep -oE -- '-a [a-z]+' "$fish_file" | sed 's/-a //' | sorted)

failed=0
same() {
    local what=$1 wanted=$2 got=$3
    if [ "$wanted" != "$got" ]; then
        echo "FAILED: $what: '$got', the help: '$wanted'"
        failed=1
    fi
}
same "the manual page's options" "$help_options" "$man_options"
same "bash's options" "$help_options" "$bash_options"
same "zsh's options" "$help_options" "$zsh_options"
same "fish's options" "$help_options" "$fish_options"
same "the manual page's commands" "$help_commands" "$man_commands"
same "bash's commands" "$help_commands" "$bash_commands"
same "zsh's commands" "$help_commands" "$zsh_commands"
same "fish's commands" "$help_commands" "$fish_commands"
# What the encryption does not protect is said where a user looks it up.
grep -qxF '.SH WHAT THE ENCRYPTION DOES NOT PROTECT' "$man" || { echo "FAILED: the manual page does not say what the encryption does not protect"; failed=1; }
echo "commands: $help_commands"
echo "options: $help_options"
exit $failed
