#!/usr/bin/env bash
# The completion of umorvek-cli as bash's programmable completion drives it:
# the words typed so far, the word being completed, what it offers.
set -u
. "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch 'file one' fig other

failures=0
expect() {
    local line=$1 wanted=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _umorvek_cli
    local got
    got=$(printf '%s|' "${COMPREPLY[@]}")
    if [[ $got != "$wanted" ]]; then
        echo "'$line': offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

expect 'umorvek-cli en' 'encrypt|'
expect 'umorvek-cli ' 'encrypt|decrypt|hash|wipe|verify|recover|'
expect 'umorvek-cli --pa' '--passes|--password-stdin|--password-file|--password-fd|'
expect 'umorvek-cli --passes ' '|'
expect 'umorvek-cli --passes 3 w' 'wipe|'
expect 'umorvek-cli --yes -- ve' 'verify|'
expect 'umorvek-cli hash fi' 'fig|file one|'
expect 'umorvek-cli -- hash --yes o' 'other|'
expect 'umorvek-cli recover ' '|'
expect 'umorvek-cli hash fig --q' '|'
expect 'umorvek-cli hash --passes o' 'other|'
expect 'umorvek-cli --key' '--key-file|--key-fd|'
expect 'umorvek-cli --key-file fi' 'fig|file one|'
expect 'umorvek-cli --key-fd ' '|'
expect 'umorvek-cli -q --password-file fi' 'fig|file one|'
expect 'umorvek-cli -y wipe --passes 2 o' 'other|'
expect 'umorvek-cli wipe -- -' '|'
exit $((failures > 0))
