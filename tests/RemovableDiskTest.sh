#!/usr/bin/env bash
# A run stopped on a USB stick, through Debian's FUSE drivers for the file
# systems sticks come with (exFAT, FAT): umorvek-cli killed at a chosen write
# to the file, the stick unmounted and mounted again, which numbers its files
# anew (the stopped file gets another number, and another file gets the one
# it had). Then recover names the stopped file, the same command finishes it
# exactly, the opposite command undoes it exactly, and another file put at
# its path is refused and left as it is.
#   RemovableDiskTest.sh CLI SETUP exfat|vfat [strict]
# SETUP is scripts/setup.sh, whose ensure_packages installs the driver.
# strict also asks that the finishing run settles its journal (exit 0, then
# nothing to recover) and that the file given the stopped one's old number
# is encrypted as any other file.
# Exits 77 (skipped) where FUSE, root or the packages are missing.
set -euo pipefail

cli=$1
setup=$2
fs=$3
strict=${4:-}
password="usb stick"
size=$((4 * 1048576 + 4321))

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAIL ($fs, $trial): $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "a loop device and a FUSE mount need root; run as root to test them"
[ -c /dev/fuse ] || skip "FUSE is missing here (no /dev/fuse)"
case $fs in
exfat) packages=(exfat-fuse exfatprogs strace) ;;
vfat) packages=(fusefat dosfstools strace) ;;
*) echo "unknown file system: $fs" >&2; exit 2 ;;
esac
# shellcheck source=../scripts/setup.sh
. "$setup"
ensure_packages "${packages[@]}" >&2 || skip "could not install ${packages[*]}"

work=$(mktemp -d)
stick=$work/stick
state=$work/state
loop=
driver=
trial="set-up"
cleanup() {
    if mountpoint -q "$stick" 2>/dev/null; then
        umount "$stick" || umount -l "$stick" || true
    fi
    [ -z "$driver" ] || wait "$driver" 2>/dev/null || true
    [ -z "$loop" ] || losetup -d "$loop" || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$stick" "$state"

truncate -s 32M "$work/disk.img"
loop=$(losetup --find --show "$work/disk.img" 2>/dev/null) || skip "no loop device could be set up here"

# The driver runs in the foreground of a child of ours, so that an unmount
# can wait for it to have written everything back and let go of the device.
mount_stick() {
    case $fs in
    exfat) mount.exfat-fuse -d "$loop" "$stick" >>"$work/driver.log" 2>&1 & ;;
    vfat) fusefat -f -o rw+ "$loop" "$stick" >>"$work/driver.log" 2>&1 & ;;
    esac
    driver=$!
    for _ in $(seq 200); do
        mountpoint -q "$stick" && return 0
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.05
    done
    echo "the $fs driver did not mount $loop:" >&2
    tail -5 "$work/driver.log" >&2
    return 1
}
unmount_stick() {
    umount "$stick"
    wait "$driver" || fail "the $fs driver ended with an error"
    driver=
}
format_stick() {
    case $fs in
    exfat) mkfs.exfat "$loop" >/dev/null ;;
    vfat) mkfs.vfat "$loop" >/dev/null ;;
    esac
}

# umorvek-cli COMMAND FILE with the password, its journals in the private
# state folder on the machine's own disk; its output in $work/out.
run() {
    local status=0
    printf '%s\n' "$password" | XDG_STATE_HOME=$state "$cli" --password-stdin "$@" >"$work/out" 2>&1 || status=$?
    return $status
}
# The same, killed by a signal at the entry of its write number N to FILE:
# the writes before it are made, that one and any after it never are.
run_killed_at_write() {
    local n=$1 command=$2 file=$3 status=0
    # In a subshell of its own, which says nothing of the kill.
    (printf '%s\n' "$password" | XDG_STATE_HOME=$state strace -f -qq -o /dev/null -P "$file" -e trace=write \
        -e inject=write:signal=KILL:when="$n" "$cli" --password-stdin "$command" "$file" >"$work/out" 2>&1) 2>/dev/null ||
        status=$?
    [ "$status" -eq 137 ] || fail "$command was not killed at its write $n to $file (exit $status): $(cat "$work/out")"
}
# How many writes to FILE umorvek-cli COMMAND makes.
writes_of() {
    local command=$1 file=$2
    printf '%s\n' "$password" | XDG_STATE_HOME=$state strace -f -qq -o "$work/writes" -P "$file" -e trace=write \
        "$cli" --password-stdin "$command" "$file" >/dev/null 2>&1
    grep -c 'write(' "$work/writes"
}
said() { grep -qFx -- "$1" "$work/out"; }
inode() { stat -c %i "$1"; }

# The plain file, and its encryption by an uninterrupted run on the local disk.
head -c "$size" /dev/urandom >"$work/plain"
cp "$work/plain" "$work/cipher"
run encrypt "$work/cipher" || fail "the reference encryption failed: $(cat "$work/out")"
head -c 5000 /dev/urandom >"$work/other.plain"
cp "$work/other.plain" "$work/other.cipher"
run encrypt "$work/other.cipher" || fail "the reference encryption failed: $(cat "$work/out")"
head -c "$size" /dev/urandom >"$work/stranger"

format_stick
mount_stick || skip "the $fs driver cannot mount here"
cp "$work/plain" "$stick/big"
encrypt_writes=$(writes_of encrypt "$stick/big")
decrypt_writes=$(writes_of decrypt "$stick/big")
cmp -s "$stick/big" "$work/plain" || fail "an uninterrupted encryption and decryption on the stick did not give the file back"
unmount_stick
[ "$encrypt_writes" -ge 3 ] && [ "$decrypt_writes" -ge 3 ] ||
    fail "a run writes the file only $encrypt_writes and $decrypt_writes times: no write to stop in the middle"

# stopped command, where it is killed (first: after its first write; half;
# last: before its last), then the command given after the remount: the
# same, the opposite, or either once another file stands at the path.
cases=(
    "encrypt half encrypt"
    "encrypt first decrypt"
    "decrypt half decrypt"
    "decrypt last encrypt"
    "encrypt half another"
    "decrypt first another"
)
for entry in "${cases[@]}"; do
    read -r command stop then <<<"$entry"
    trial="$command killed at its $stop write, then $then"
    if [ "$command" = encrypt ]; then
        from=$work/plain to=$work/cipher writes=$encrypt_writes opposite=decrypt what=encryption
    else
        from=$work/cipher to=$work/plain writes=$decrypt_writes opposite=encrypt what=decryption
    fi
    case $stop in
    first) at=2 ;;
    half) at=$((writes / 2 + 1)) ;;
    last) at=$writes ;;
    esac
    rm -rf "$state"
    mkdir "$state"
    format_stick
    mount_stick || fail "the $fs driver cannot mount the stick again"
    cp "$from" "$stick/big"
    cp "$work/other.plain" "$stick/other"
    before=$(inode "$stick/big")

    run_killed_at_write "$at" "$command" "$stick/big"
    ! cmp -s "$stick/big" "$from" && ! cmp -s "$stick/big" "$to" || fail "the kill left no mix of pages"
    unmount_stick
    mount_stick || fail "the $fs driver cannot mount the stick again"
    # The first file looked up takes the lowest number: here the other one.
    inode "$stick/other" >/dev/null
    [ "$(inode "$stick/big")" != "$before" ] || fail "the remount did not number big anew (still $before)"

    run recover || true
    said "Interrupted $what: $stick/big" || fail "recover does not name the stopped file: $(cat "$work/out")"
    said "  To finish it, $command it again with the same password; to undo it, $opposite it with the same password. Another password changes nothing." ||
        fail "recover does not say how to finish or undo it: $(cat "$work/out")"
    ! grep -qE "Nothing is at that path|Another file stands at that path|Damaged journal" "$work/out" ||
        fail "recover takes the stopped file for another or for none: $(cat "$work/out")"

    # The other file now holds the number the stopped one had; the stopped
    # run's journal is nothing of its own.
    status=0
    run encrypt "$stick/other" || status=$?
    if said "File encrypted... other"; then
        cmp -s "$stick/other" "$work/other.cipher" || fail "the other file was not encrypted exactly"
        run decrypt "$stick/other" || fail "the other file could not be decrypted: $(cat "$work/out")"
    elif [ -n "$strict" ]; then
        fail "the file given the stopped one's old number was not encrypted (exit $status): $(cat "$work/out")"
    fi
    cmp -s "$stick/other" "$work/other.plain" || fail "the other file was changed: $(cat "$work/out")"

    if [ "$then" = another ]; then
        rm "$stick/big"
        cp "$work/stranger" "$stick/big"
        for again in "$command" "$opposite"; do
            status=0
            run "$again" "$stick/big" || status=$?
            [ "$status" -ne 0 ] || fail "$again of another file at the stopped one's path exited 0: $(cat "$work/out")"
            said "morvek: big does not match the journal of its stopped run; nothing changed" ||
                fail "$again of another file at the stopped one's path: $(cat "$work/out")"
            cmp -s "$stick/big" "$work/stranger" || fail "$again changed another file at the stopped one's path"
        done
        run recover || true
        said "Interrupted $what: $stick/big" || fail "the stopped run's journal is no longer listed: $(cat "$work/out")"
    else
        status=0
        run "$then" "$stick/big" || status=$?
        if [ "$then" = encrypt ]; then line="File encrypted... big" expected=$work/cipher; else line="File Decrypted... big" expected=$work/plain; fi
        said "$line" || fail "$then did not end with '$line' (exit $status): $(cat "$work/out")"
        cmp -s "$stick/big" "$expected" ||
            fail "$then did not $([ "$then" = "$command" ] && echo finish || echo undo) the file exactly"
        if [ -n "$strict" ]; then
            [ "$status" -eq 0 ] || fail "$then left the file exactly as it should but exited $status: $(cat "$work/out")"
            run recover || true
            said "Nothing to recover: no encryption, decryption or wipe was interrupted." ||
                fail "a journal stays after $then finished the file: $(cat "$work/out")"
        fi
    fi
    unmount_stick
    # Unmounted and mounted again, the stick holds what the runs left.
    mount_stick || fail "the $fs driver cannot mount the stick again"
    case $then in
    another) cmp -s "$stick/big" "$work/stranger" ;;
    encrypt) cmp -s "$stick/big" "$work/cipher" ;;
    decrypt) cmp -s "$stick/big" "$work/plain" ;;
    esac || fail "the file is not what the run left once the stick is mounted again"
    unmount_stick
    echo "ok: $trial"
done
echo "${#cases[@]} passed, 0 failed"
