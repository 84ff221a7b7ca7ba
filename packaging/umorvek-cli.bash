# Completion for umorvek-cli in bash: options and commands first, file
# names after a command (recover takes none).

_umorvek_cli()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' options_done='' word
    local -i index=1
    while ((index < COMP_CWORD)); do
        word=${COMP_WORDS[index]}
        if [[ -z $options_done && $word == --passes ]]; then
            index+=2
        elif [[ -z $options_done && $word == -- ]]; then
            options_done=1
            index+=1
        elif [[ -z $options_done && $word == -* ]]; then
            index+=1
        else
            command=$word
            break
        fi
    done

    COMPREPLY=()
    if [[ -n $command ]]; then
        [[ $command == recover ]] && return 0
        # Names with blanks or other odd bytes arrive whole, one per line.
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$current"))
        return 0
    fi
    # The pass count is a number: nothing to offer.
    [[ -z $options_done && $previous == --passes ]] && return 0
    if [[ -z $options_done && $current == -* ]]; then
        COMPREPLY=($(compgen -W '--passes --yes --password-stdin --help --version --' -- "$current"))
    else
        COMPREPLY=($(compgen -W 'encrypt decrypt hash wipe verify recover' -- "$current"))
    fi
}
complete -F _umorvek_cli umorvek-cli
