#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian's
# tools do: lintian finds no error and no warning, the desktop entry and
# the AppStream description validate, and the manual pages and the shell
# completion are in it. Exits with 77 (skipped) without those tools.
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

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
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
    )
fi
echo "--- contents"
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done

if [ "$has_gui" = 1 ]; then
    root=$out/root
    dpkg-deb -x "$deb" "$root"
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
