# Completion for umorvek-cli in bash: options before the command, the
# command, then file names only (recover takes none), as the program reads
# every argument after the command as a PATH.

_umorvek_cli()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local options='--passes --jobs --yes -y --quiet -q --json --password-stdin --password-file --password-fd --key-file --key-fd --help -h --version -V --'
    local command='' options_done='' word
    local -i index=1
    while ((index < COMP_CWORD)) && [[ -z $command ]]; do
        word=${COMP_WORDS[index]}
        if [[ -z $options_done && ($word == --passes || $word == --jobs || $word == --password-file || $word == --password-fd ||
            $word == --key-file || $word == --key-fd) ]]; then
            index+=2
            continue
        elif [[ -z $options_done && $word == -- ]]; then
            options_done=1
        elif [[ -z $options_done && $word == -?* ]]; then
            :
        else
            command=$word
        fi
        index+=1
    done

    COMPREPLY=()
    if [[ -z $options_done && -z $command ]]; then
        case $previous in
        # A number: nothing to offer.
        --passes | --jobs | --password-fd | --key-fd) return 0 ;;
        --password-file | --key-file)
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
