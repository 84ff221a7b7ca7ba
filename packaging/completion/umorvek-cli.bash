# Completion for umorvek-cli in bash: options anywhere before "--", the
# command, then file names (recover takes none).

_umorvek_cli()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local options='--passes --jobs --yes -y --quiet -q --json --password-stdin --password-file --password-fd --help -h --version -V --'
    local command='' options_done='' word
    local -i index=1
    while ((index < COMP_CWORD)); do
        word=${COMP_WORDS[index]}
        if [[ -z $options_done && ($word == --passes || $word == --jobs || $word == --password-file || $word == --password-fd) ]]; then
            index+=2
            continue
        elif [[ -z $options_done && $word == -- ]]; then
            options_done=1
        elif [[ -z $options_done && $word == -?* ]]; then
            :
        elif [[ -z $command ]]; then
            command=$word
        fi
        index+=1
    done

    COMPREPLY=()
    if [[ -z $options_done ]]; then
        case $previous in
        # A number: nothing to offer.
        --passes | --jobs | --password-fd) return 0 ;;
        --password-file)
            compopt -o filenames 2>/dev/null
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$current"))
            return 0
            ;;
        esac
        if [[ $current == -* ]]; then
            COMPREPLY=($(compgen -W "$options" -- "$current"))
            return 0
        fi
    fi
    if [[ -n $command ]]; then
        [[ $command == recover ]] && return 0
        # Names with blanks or other odd bytes arrive whole, one per line.
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$current"))
        return 0
    fi
    COMPREPLY=($(compgen -W 'encrypt decrypt hash wipe verify recover' -- "$current"))
}
complete -F _umorvek_cli umorvek-cli
