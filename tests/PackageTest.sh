#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian's
# tools do: lintian finds no error and no warning, the desktop entry and
# the AppStream description validate, and the manual pages and the shell
# completion are in it, where each shell looks, as they are in an install
# under /usr/local. Exits with 77 (skipped) without those tools.
#   PackageTest.sh BUILD_DIR CPACK HAS_GUI
set -euo pipefail
build=$1
cpack=$2
has_gui=$3

for tool in lintian desktop-file-validate appstreamcli dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed; the package is not checked" >&2
        exit 77
    fi
done

# A folder of its own, so that the package a user built in the build folder
# is left alone.
out=$build/package-test
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
debs=("$out"/*.deb)
deb=${debs[0]}
echo "package: $deb"

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Informational and pedantic tags are shown but do not fail.
echo "--- lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"
# The hardening tags are pedantic ones: asked for, and none may show.
hardening=$(lintian --pedantic "$deb" | grep -E 'hardening-' || true)
[ -z "$hardening" ] || fail "lintian finds the programs not hardened: $hardening"

# One name a line, spaces and all.
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
expected=(
    ./usr/bin/umorvek-cli
    ./usr/share/man/man1/umorvek-cli.1.gz
    ./usr/share/bash-completion/completions/umorvek-cli
    ./usr/share/zsh/vendor-completions/_umorvek-cli
    ./usr/share/fish/vendor_completions.d/umorvek-cli.fish
    ./usr/share/doc/umorvek/copyright
    ./usr/share/doc/umorvek/changelog.gz
)
if [ "$has_gui" = 1 ]; then
    expected+=(
        ./usr/bin/umorvek
        ./usr/share/man/man1/umorvek.1.gz
        ./usr/share/applications/umorvek.desktop
        ./usr/share/metainfo/io.github.umorvek.metainfo.xml
        ./usr/share/kio/servicemenus/umorvek.desktop
        ./usr/share/file-manager/actions/umorvek.desktop
        "./usr/share/umorvek/nautilus-scripts/Open in UMorvek"
    )
fi
echo "--- contents"
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
if [ "$has_gui" = 1 ]; then
    dpkg-deb -c "$deb" | grep -qE '^-rwxr-xr-x .*/nautilus-scripts/Open in UMorvek$' ||
        fail "the Nautilus script is not shipped executable"
fi

# Where each shell looks for the completion: zsh's own folders for the
# distribution (/usr) and for the site (/usr/local), bash-completion's and
# fish's under the data folders of XDG_DATA_DIRS (/usr/local/share and
# /usr/share unless set otherwise).
echo "--- completion under /usr and /usr/local"
root=$out/root
dpkg-deb -x "$deb" "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr/local >"$out/install.log" 2>&1 ||
    fail "cmake --install --prefix /usr/local fails: $(cat "$out/install.log")"
zsh_folder() { [ "$1" = /usr ] && echo "$1/share/zsh/vendor-completions" || echo "$1/share/zsh/site-functions"; }
# fish completes only the commands it finds.
mkdir -p "$out/bin"
printf '#!/bin/sh\n' >"$out/bin/umorvek-cli"
chmod +x "$out/bin/umorvek-cli"
for prefix in /usr /usr/local; do
    for path in "$prefix/share/bash-completion/completions/umorvek-cli" "$(zsh_folder $prefix)/_umorvek-cli" \
        "$prefix/share/fish/vendor_completions.d/umorvek-cli.fish" "$prefix/share/man/man1/umorvek-cli.1.gz"; do
        [ -f "$root$path" ] || fail "$path is not installed under $prefix"
    done
    if command -v zsh >/dev/null; then
        zsh -fc 'print -l $fpath' | grep -qxF "$(zsh_folder $prefix)" || fail "zsh does not look in $(zsh_folder $prefix)"
    fi
    # The installed copies, found as each shell finds the completion of a
    # command, with the root before the data folder.
    if [ -f /usr/share/bash-completion/bash_completion ]; then
        XDG_DATA_DIRS=$root$prefix/share bash -c '. /usr/share/bash-completion/bash_completion
            __load_completion umorvek-cli && complete -p umorvek-cli' 2>/dev/null | grep -q ' _umorvek_cli umorvek-cli$' ||
            fail "bash-completion does not find the completion under $prefix"
    fi
    if command -v fish >/dev/null; then
        # Its own set-up (no user's) makes the path from XDG_DATA_DIRS.
        PATH=$out/bin:$PATH HOME=$out XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_DATA_DIRS=$root$prefix/share \
            fish -c 'complete -C "umorvek-cli ver"' |
            grep -q '^verify' || fail "fish does not find the completion under $prefix"
    fi
done

if [ "$has_gui" = 1 ]; then
    echo "--- desktop-file-validate"
    # It exits with 0 on warnings too, so its words decide.
    report=$(desktop-file-validate "$root/usr/share/applications/umorvek.desktop" 2>&1) ||
        fail "the desktop entry does not validate"
    [ -z "$report" ] || echo "$report"
    ! grep -qE '(error|warning):' <<<"$report" || fail "the desktop entry has errors or warnings"
    echo "--- appstreamcli validate"
    appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.umorvek.metainfo.xml" ||
        fail "the AppStream description does not validate"
    echo
fi

exit $failed
