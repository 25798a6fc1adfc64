#!/bin/sh
# A staged install holds every file of an installed Zorvex, its desktop entry and AppStream
# metadata pass their validators, and the linked programs run from the staged tree.
# Usage: install_check.sh BUILD_DIR
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
root=$stage/usr
for f in bin/zorvex bin/zorvex-open bin/zorvex-cli lib/zorvex/zorvex lib/zorvex/zorvex-open \
         lib/zorvex/zorvex-cli lib/zorvex/Zorvex.cfg share/applications/zorvex.desktop \
         share/metainfo/io.github.zorvex.Zorvex.metainfo.xml share/icons/hicolor/scalable/apps/zorvex.svg \
         share/bash-completion/completions/zorvex-cli; do
    [ -e "$root/$f" ] || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/zorvex.png
    [ -s "$png" ] || fail "missing $size px icon"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$size px icon has the wrong size"
done
grep -qx 'WinDirIni=1' "$root/lib/zorvex/Zorvex.cfg" || fail "Zorvex.cfg without WinDirIni=1"
[ "$(readlink "$root/bin/zorvex")" = ../lib/zorvex/zorvex ] || fail "bin/zorvex is not a relative link"
grep -q '^Exec=zorvex-open %f$' "$root/share/applications/zorvex.desktop" || fail "entry does not run zorvex-open"
desktop-file-validate "$root/share/applications/zorvex.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$root/share/metainfo/io.github.zorvex.Zorvex.metainfo.xml" >/dev/null \
    || fail "AppStream metadata does not validate"
"$root/bin/zorvex-cli" --help >/dev/null || fail "zorvex-cli does not run from the install"
# The package carries the same tree.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$stage/package" >/dev/null || fail "cpack -G DEB failed"
deb=$(ls "$stage"/package/zorvex_*.deb) || fail "no package"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/lib/zorvex/zorvex ./usr/lib/zorvex/Zorvex.cfg ./usr/bin/zorvex-open ./usr/share/applications/zorvex.desktop; do
    echo "$contents" | grep -q " $f" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt"
echo "install holds every file"
