# Completion for umorvek-cli in fish. The words are read as the program
# reads its arguments: options stand before the command, a long one's value
# in the same word after '=' or in the next word, a long one shortened to any
# start that names it alone; "--" ends them; the first other word is the
# command, and every word after it is a PATH, so only file names are offered
# there (recover takes none).

# The long option that $argv[1] names as the program reads it: itself, or
# the one option it is the start of; nothing when it names none or several.
function __umorvek_cli_long_option
    set -l long --passes --jobs --yes --quiet --json --password-stdin --password-file --password-fd --key-file --key-fd --help --version --dry-run --status --ignore-missing --strict --reports --stdout --force --recursive --one-file-system --cross-file-systems
    if contains -- $argv[1] $long
        echo $argv[1]
        return
    end
    set -l found (string match -r -- '^'(string escape --style=regex -- $argv[1])'.*' $long)
    test (count $found) -eq 1; and echo $found
end

# The command among the words before the cursor; without one, status 1
# while options may still come and 2 after "--".
function __umorvek_cli_command
    set -l words (commandline -opc)
    set -e words[1]
    set -l ended 1
    while set -q words[1]
        set -l word $words[1]
        set -e words[1]
        if test $ended -eq 2; or not string match -qr -- '^-.' $word
            echo $word
            return 0
        else if test $word = --
            set ended 2
        else if string match -qr -- '^--[^=]*$' $word
            switch (__umorvek_cli_long_option $word)
                case --passes --jobs --password-file --password-fd --key-file --key-fd --reports
                    set -e words[1]
            end
        end
    end
    return $ended
end

function __umorvek_cli_takes_paths
    set -l command (__umorvek_cli_command); and test "$command" != recover
end

function __umorvek_cli_takes_options
    __umorvek_cli_command >/dev/null
    test $status -eq 1
end

complete -c umorvek-cli -f
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a encrypt -d 'encrypt each file in place'
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a decrypt -d 'decrypt each file in place'
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a hash -d 'write the SHA-1 digest of each file beside it'
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a wipe -d 'overwrite each file in passes, then delete it'
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a verify -d 'check each file against its hash report'
complete -c umorvek-cli -n 'not __umorvek_cli_command >/dev/null' -a recover -d 'list the interrupted encryptions and decryptions'
complete -c umorvek-cli -n __umorvek_cli_takes_paths -F
complete -c umorvek-cli -n __umorvek_cli_takes_options -l passes -x -d 'wipe passes, 0 to 2147483647'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l jobs -x -d 'encrypt, decrypt, hash or verify N files side by side'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s y -l yes -d 'wipe without asking for confirmation'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s q -l quiet -d 'print failure lines only'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l json -d 'print each line as a JSON object'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l password-stdin -d 'take the password from standard input'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l password-file -r -F -d 'take the password from a file'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l password-fd -x -d 'take the password from a file descriptor'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l key-file -r -F -d 'take the key, every byte, from a file'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l key-fd -x -d 'take the key, every byte, from a file descriptor'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s n -l dry-run -d 'list the files the command would work on, change nothing'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l status -d 'verify: print nothing, the exit status tells'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l ignore-missing -d 'verify: a PATH that names no file is no failure'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l strict -d 'verify: a report must be exactly as hash writes it'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l reports -r -F -d 'verify: take the reports from a folder'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s c -l stdout -d 'encrypt or decrypt to standard output, the files left as they are'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s f -l force -d 'with --stdout, write to a terminal too'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s r -l recursive -d 'take the folders below a listed folder too'
complete -c umorvek-cli -n __umorvek_cli_takes_options -l one-file-system -d "with -r, stay on the listed folder's file system"
complete -c umorvek-cli -n __umorvek_cli_takes_options -l cross-file-systems -d 'with -r, go into folders of other file systems too'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s h -l help -d 'show the help'
complete -c umorvek-cli -n __umorvek_cli_takes_options -s V -l version -d 'show the version'
