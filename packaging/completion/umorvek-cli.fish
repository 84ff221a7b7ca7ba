# Completion for umorvek-cli in fish: options before the command, the
# command, then file names only (recover takes none), as the program reads
# every argument after the command as a PATH.

set -l commands encrypt decrypt hash wipe verify recover
complete -c umorvek-cli -f
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a encrypt -d 'encrypt each file in place'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'decrypt each file in place'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a hash -d 'write the SHA-1 digest of each file beside it'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a wipe -d 'overwrite each file in passes, then delete it'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a verify -d 'check each file against its hash report'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -a recover -d 'list the interrupted encryptions and decryptions'
complete -c umorvek-cli -n "__fish_seen_subcommand_from encrypt decrypt hash wipe verify" -F
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l passes -x -d 'wipe passes, 0 to 2147483647'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l jobs -x -d 'encrypt, decrypt, hash or verify N files side by side'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -s y -l yes -d 'wipe without asking for confirmation'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -s q -l quiet -d 'print failure lines only'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l json -d 'print each line as a JSON object'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l password-stdin -d 'take the password from standard input'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l password-file -r -F -d 'take the password from a file'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l password-fd -x -d 'take the password from a file descriptor'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l key-file -r -F -d 'take the key, every byte, from a file'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -l key-fd -x -d 'take the key, every byte, from a file descriptor'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'show the help'
complete -c umorvek-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'show the version'
