#!/bin/sh
# The real program under Xvfb: a photo with EXIF opened, its properties dialog from the File
# menu (General and Image sheets) and the file context menu from Ctrl with the right button.
# Screenshots for looking at.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" tests/app/xvfb_props.sh BUILD_DIR
set -eu
build=${1:?build folder}
shots=$build/screenshots
mkdir -p "$shots"
pid=
work=$(mktemp -d)
trap '[ -z "$pid" ] || kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
convert -size 1200x800 plasma:fractal -seed 3 "$work/plain.jpg"
# The EXIF block, big-endian: IFD0 (make, model, orientation, Exif IFD), Exif IFD (exposure,
# aperture, ISO, date, focal length).
python3 - "$work/plain.jpg" "$work/photo.jpg" <<'PY'
import struct, sys
def ifd(entries, base):
    out, data = struct.pack('>H', len(entries)), b''
    tail = base + 2 + 12 * len(entries) + 4
    for tag, typ, count, value in entries:
        if len(value) <= 4:
            out += struct.pack('>HHI', tag, typ, count) + value.ljust(4, b'\0')
        else:
            out += struct.pack('>HHII', tag, typ, count, tail + len(data))
            data += value + (b'\0' if len(value) % 2 else b'')
    return out + b'\0\0\0\0' + data
asc = lambda tag, s: (tag, 2, len(s) + 1, s.encode() + b'\0')
rat = lambda tag, n, d: (tag, 5, 1, struct.pack('>II', n, d))
exif = [rat(0x829A, 1, 250), rat(0x829D, 28, 10), (0x8827, 3, 1, struct.pack('>H', 400)),
        asc(0x9003, '2024:05:17 14:03:21'), rat(0x920A, 50, 1), asc(0xA434, 'ZX 50mm F1.8')]
first = [asc(0x010F, 'Zorvex Optics'), asc(0x0110, 'ZX-1 Mark II'), (0x0112, 3, 1, struct.pack('>H', 1))]
size0 = len(ifd(first + [(0x8769, 4, 1, b'\0' * 4)], 8))
ifd0 = ifd(first + [(0x8769, 4, 1, struct.pack('>I', 8 + size0))], 8)
tiff = b'MM\0*' + struct.pack('>I', 8) + ifd0 + ifd(exif, 8 + size0)
jpeg = open(sys.argv[1], 'rb').read()
app1 = b'Exif\0\0' + tiff
open(sys.argv[2], 'wb').write(jpeg[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + jpeg[2:])
PY
rm "$work/plain.jpg"
# The id of the first window whose title matches $1, waited for up to ten seconds.
window_named() {
    tries=50
    while [ $tries -gt 0 ]; do
        id=$(xdotool search --name "$1" 2>/dev/null | head -1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        tries=$((tries - 1)); sleep 0.2
    done
    return 1
}
"$build/zorvex" "$work/photo.jpg" /ds &
pid=$!
win=$(window_named '^Zorvex - ') || { echo "no main window" >&2; exit 1; }
xdotool windowmove "$win" 0 0 windowsize "$win" 1000 700
sleep 1
# File menu, then its "Pr&operties" item by the arrow keys from the bottom (Exit, Close, Properties).
xdotool key alt+f
sleep 0.5
xdotool key Up Up Up Return
window_named 'photo.jpg Properties' >/dev/null || { echo "no properties dialog" >&2; exit 1; }
sleep 0.5
import -window root "$shots/props_1_general.png"
xdotool key alt+i
sleep 0.5
import -window root "$shots/props_2_image.png"
xdotool key Escape
sleep 0.5
# Ctrl with the right button on the file's row: the file's context menu.
xdotool mousemove --window "$win" 60 86 keydown ctrl click 3 keyup ctrl
sleep 0.7
import -window root "$shots/props_3_context_menu.png"
xdotool key Escape Escape
