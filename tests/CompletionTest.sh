#!/usr/bin/env bash
# The completion of umorvek-cli as a shell drives it, in that shell: bash
# with bash-completion's helpers, given the words as bash splits the line;
# zsh's completion system in an interactive zsh on a pseudo-terminal, as a
# Tab there runs it; fish's own completion of a command line. Each line typed
# so far gets what the program would take in its place. Exits with 77
# (skipped) when the shell, or bash-completion for bash, is not installed.
#   CompletionTest.sh bash|zsh|fish COMPLETION_FOLDER
set -u
shell=$1
completion=$(cd "$2" && pwd)
bash_completion=/usr/share/bash-completion/bash_completion
if ! command -v "$shell" >/dev/null || { [ "$shell" = bash ] && [ ! -f $bash_completion ]; }; then
    echo "$shell or its completion system is not installed; its completion is not checked" >&2
    exit 77
fi
# The files offered, and beside them what the shells need.
folder=$(mktemp -d)
helpers=$(mktemp -d)
trap 'rm -rf "$folder" "$helpers"' EXIT
cd "$folder"
touch -- 'file one' fig other -x
mkdir sub
# fish completes only the commands it finds.
printf '#!/bin/sh\n' >"$helpers/umorvek-cli"
chmod +x "$helpers/umorvek-cli"
PATH=$helpers:$PATH

# bash: the words as bash splits the line for a completion function, each
# run of '=' or ':' a word of its own; the last one is the cursor's.
offered_bash() {
    local line=$1 word='' kind='' last='' c
    local -i i
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        [[ $c == [=:] ]] && kind=break || kind=name
        if [[ $c == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=''
        elif [[ -n $word && $kind != "$last" ]]; then
            COMP_WORDS+=("$word")
            word=$c
        else
            word+=$c
        fi
        last=$kind
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _umorvek_cli umorvek-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
}

# zsh: an interactive zsh with the completion system, where each match
# added is printed on a line of its own, and the end of the completion too;
# the line is typed with a Tab after it.
zsh_setup=$helpers/setup.zsh
cat >"$zsh_setup" <<EOF
PROMPT='' RPROMPT=''
fpath=('$completion' \$fpath)
autoload -Uz compinit
compinit -u -D
bindkey '^I' complete-word
compadd() {
    # Calls that only look matches up add none.
    if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then
        builtin compadd "\$@"
        return
    fi
    local -a matches
    builtin compadd -A matches "\$@"
    # On lines of their own, whatever the terminal showed before.
    (( \$#matches )) && print -rl -- '' \${matches/#/MATCH:}
    builtin compadd "\$@"
}
completed() { print -r -- END-OF-MATCHES; exit }
comppostfuncs=(completed)
print -r -- READY
EOF
offered_zsh() {
    timeout 60 zsh -f -c '
        zmodload zsh/zpty || exit 2
        zpty shell zsh -f -i
        zpty -w shell "source ${(q)1}"
        zpty -r shell out "*READY*" || exit 2
        zpty -w -n shell "$2"$'"'"'\t'"'"'
        zpty -r shell out "*END-OF-MATCHES*" || exit 2
        zpty -d shell
        for line in "${(@f)out}"; do
            [[ $line == MATCH:* ]] && print -r -- "${(Q)${${line#MATCH:}%$'"'"'\r'"'"'}}"
        done
    ' zsh "$zsh_setup" "$1"
}

# fish: its completion of the command line, without the descriptions, and
# a value after --OPTION= without the option, as the other shells give it.
offered_fish() {
    local last=${1##* } option=''
    [[ $last == --*=* ]] && option=${last%%=*}=
    fish --no-config -c 'set fish_complete_path $argv[1] $fish_complete_path; complete -C $argv[2]' "$completion" "$1" |
        cut -f1 | sed "s/^$option//"
}

[ "$shell" = bash ] && . $bash_completion && . "$completion/umorvek-cli.bash"

failures=0
expect() {
    local line=$1 wanted=$2 got
    # A folder with its '/' or without, as each shell offers it.
    got=$("offered_$shell" "$line" | sed 's,/$,,' | sort | tr '\n' '|')
    if [[ $got != "$wanted" ]]; then
        echo "$shell: '$line': offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

commands='decrypt|encrypt|hash|recover|verify|wipe|'
files='-x|fig|file one|other|sub|'
expect 'umorvek-cli en' 'encrypt|'
expect 'umorvek-cli ' "$commands"
expect 'umorvek-cli --pa' '--passes|--password-fd|--password-file|--password-stdin|'
expect 'umorvek-cli --key' '--key-fd|--key-file|'
expect 'umorvek-cli -q --j' '--jobs|--json|'
expect 'umorvek-cli --re' '--recursive|--reports|'
expect 'umorvek-cli -r --c' '--cross-file-systems|'
expect 'umorvek-cli --st' '--status|--stdout|--strict|'
expect 'umorvek-cli -c --f' '--force|'
expect 'umorvek-cli -r -c de' 'decrypt|'
expect 'umorvek-cli --passes ' ''
expect 'umorvek-cli --passes=' ''
expect 'umorvek-cli --passes 3 w' 'wipe|'
expect 'umorvek-cli --passes=1 w' 'wipe|'
expect 'umorvek-cli --passes=1 ' "$commands"
expect 'umorvek-cli --jo 3 h' 'hash|'
expect 'umorvek-cli --jobs=2 --json h' 'hash|'
expect 'umorvek-cli --yes -- ve' 'verify|'
expect 'umorvek-cli -- --passes=' ''
expect 'umorvek-cli --yes=' ''
expect 'umorvek-cli --key-file fi' 'fig|file one|'
expect 'umorvek-cli --key-fd ' ''
expect 'umorvek-cli -q --password-file fi' 'fig|file one|'
expect 'umorvek-cli --password-file=fi' 'fig|file one|'
expect 'umorvek-cli --key-file=' "$files"
# A password file named like a command is no command.
expect 'umorvek-cli --password-file hash ' "$commands"
# After the command, files only, those named like options included.
expect 'umorvek-cli hash fi' 'fig|file one|'
expect 'umorvek-cli hash ' "$files"
expect 'umorvek-cli -- hash --yes o' 'other|'
expect 'umorvek-cli hash fig --q' ''
expect 'umorvek-cli hash --passes o' 'other|'
expect 'umorvek-cli -y wipe --passes 2 o' 'other|'
expect 'umorvek-cli wipe -' '-x|'
expect 'umorvek-cli wipe -- -' '-x|'
expect 'umorvek-cli recover ' ''
expect 'umorvek-cli --dr' '--dry-run|'
expect 'umorvek-cli --stri' '--strict|'
expect 'umorvek-cli --reports ' "$files"
expect 'umorvek-cli --reports=' "$files"
expect 'umorvek-cli --reports=s' 'sub|'
expect 'umorvek-cli --reports sub v' 'verify|'
expect 'umorvek-cli -n --ignore-missing ve' 'verify|'
echo "$shell: $failures failures"
exit $((failures > 0))
