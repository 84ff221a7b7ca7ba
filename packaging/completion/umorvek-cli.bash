# Completion for umorvek-cli in bash, with bash-completion's helpers. The
# words are read as the program reads its arguments: options stand before
# the command, a long one's value in the same word after '=' or in the next
# word, a long one shortened to any start that names it alone; "--" ends
# them; the first other word is the command, and every word after it is a
# PATH, so only file names are offered there (recover takes none).

# The long option that Word names as the program reads it: itself, or the
# one option it is the start of; nothing when it names none or several.
_umorvek_cli_long_option()
{
    local option found=()
    for option in --passes --jobs --yes --quiet --json --password-stdin --password-file --password-fd --key-file \
        --key-fd --help --version --dry-run --status --ignore-missing --strict --reports --stdout --force --recursive \
        --one-file-system --cross-file-systems; do
        if [[ $option == "$1" ]]; then
            echo "$option"
            return
        fi
        [[ $option == "$1"* ]] && found+=("$option")
    done
    ((${#found[@]} == 1)) && echo "${found[0]}"
}

_umorvek_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    local options='--passes --jobs --yes -y --quiet -q --json --password-stdin --password-file --password-fd --key-file --key-fd --help -h --version -V --dry-run -n --status --ignore-missing --strict --reports --stdout -c --force -f --recursive -r --one-file-system --cross-file-systems --'
    # The option whose value the word at the cursor is, the command once
    # it is known, and whether "--" ended the options.
    local valued='' command='' ended='' word option
    local -i index=1
    while ((index < cword)); do
        word=${words[index]}
        if [[ -n $ended || $word != -?* ]]; then
            command=$word
            break
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == --* && $word != *=* ]]; then
            option=$(_umorvek_cli_long_option "$word")
            case $option in
            --passes | --jobs | --password-file | --password-fd | --key-file | --key-fd | --reports)
                ((index + 1 == cword)) && valued=$option
                index+=1
                ;;
            esac
        fi
        index+=1
    done

    if [[ -n $command ]]; then
        [[ $command == recover ]] || _filedir
        return
    fi
    # --OPTION=VALUE at the cursor: prev is the option, cur its value (after
    # "--" it is the command, which no such word names).
    if [[ $split == true ]]; then
        [[ -n $ended ]] && return
        valued=$(_umorvek_cli_long_option "$prev")
        [[ -n $valued ]] || return
    fi
    case $valued in
    --password-file | --key-file | --reports)
        _filedir
        return
        ;;
    # A number: nothing to offer.
    ?*) return ;;
    esac
    if [[ -z $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -W 'encrypt decrypt hash wipe verify recover' -- "$cur"))
}
complete -F _umorvek_cli umorvek-cli
