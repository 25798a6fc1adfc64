#!/usr/bin/env bash
# The memory a picture too large to hold costs: a 20000x20000 PNG and tiled TIFF opened fitted,
# then at 100 % and scrolled (the part in view read at full size), beside a 640x480 PNG, as the
# largest resident size of the real program under Xvfb. Prints each figure and its ratio to
# the small picture's.
# Usage: bench/huge_memory.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
for tool in xvfb-run xdotool python3 tiffcp convert; do
    command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/png" "$work/tiff"
convert -size 640x480 gradient:red-blue "$work/small/small.png"
# Rows of a gradient with a grid; the TIFF is written in strips, then tiled by libtiff's tool.
python3 - "$work" <<'PY'
import struct, sys, zlib
W = H = 20000
xs = bytearray(b for x in range(W) for b in (x * 255 // (W - 1), 0, (x // 100 % 2) * 255))
for x in range(0, W, 1000):
    xs[3 * x:3 * x + 12] = bytes(12)
def row(y):
    if y % 1000 < 4:
        return bytes(3 * W)
    r = bytearray(xs)
    r[1::3] = bytes([y * 255 // (H - 1)]) * W
    return bytes(r)
out = sys.argv[1]
with open(out + '/png/huge.png', 'wb') as f:
    def chunk(t, d):
        f.write(struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d)))
    f.write(b'\x89PNG\r\n\x1a\n')
    chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0))
    z = zlib.compressobj(1)
    for y in range(H):
        d = z.compress(b'\0' + row(y))
        if d:
            chunk(b'IDAT', d)
    chunk(b'IDAT', z.flush())
    chunk(b'IEND', b'')
with open(out + '/strips.tif', 'wb') as f:
    n = 3 * W
    f.write(b'II*\0' + struct.pack('<I', 0))
    for y in range(H):
        f.write(row(y))
    offs = f.tell(); f.write(struct.pack('<%dI' % H, *[8 + y * n for y in range(H)]))
    cnts = f.tell(); f.write(struct.pack('<%dI' % H, *([n] * H)))
    bps = f.tell(); f.write(struct.pack('<3H', 8, 8, 8))
    ifd = f.tell()
    tags = [(256, 4, 1, W), (257, 4, 1, H), (258, 3, 3, bps), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, H, offs),
            (277, 3, 1, 3), (278, 4, 1, 1), (279, 4, H, cnts), (284, 3, 1, 1)]
    f.write(struct.pack('<H', len(tags)))
    for t, ty, c, v in tags:
        f.write(struct.pack('<HHIHH', t, ty, c, v, 0) if ty == 3 and c == 1 else struct.pack('<HHII', t, ty, c, v))
    f.write(struct.pack('<I', 0))
    f.seek(4); f.write(struct.pack('<I', ifd))
PY
tiffcp -m 0 -t -w 256 -l 256 -c lzw "$work/strips.tif" "$work/tiff/huge.tif"
rm "$work/strips.tif"
# Opens the file in a fresh profile (fitted), then optionally keys: 1 for 100 %, Page Down.
cat >"$work/run.sh" <<SH
#!/usr/bin/env bash
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "\$HOME" "\$XDG_RUNTIME_DIR"; chmod 700 "\$XDG_RUNTIME_DIR"
"$build/zorvex" "\$1" &
pid=\$!
sleep 4
if [ "\${2:-}" = zoom ]; then
    xdotool mousemove 700 350 click 1 sleep 0.5 key 1 sleep 2 key Next sleep 2 key Next sleep 2
fi
kill -TERM \$pid; wait \$pid
SH
chmod +x "$work/run.sh"
rss() {
    rm -rf "$work/home"
    /usr/bin/time -v xvfb-run -a -s "-screen 0 1280x1024x24" "$work/run.sh" "$@" 2>&1 |
        awk '/Maximum resident/ { print $6 }'
}
base=$(rss "$work/small/small.png")
echo "640x480 PNG fitted: $((base / 1024)) MB"
for case in "png/huge.png" "png/huge.png zoom" "tiff/huge.tif" "tiff/huge.tif zoom"; do
    set -- $case
    kb=$(rss "$work/$1" ${2:-})
    awk -v kb="$kb" -v base="$base" -v name="20000x20000 $1 ${2:-fitted}" \
        'BEGIN { printf "%s: %d MB, %.2f x the small picture\n", name, kb / 1024, kb / base }'
done
