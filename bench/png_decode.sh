#!/usr/bin/env bash
# PNG decode times of a 6000x4000 picture (RGB, RGBA, gray, palette), full and fitted to a
# 1920x1080 screen, against ImageMagick's decode to raw in the same run, printed as ratios (ours /
# theirs; below 1 is faster). With BEFORE_LIB=/path/libzcodec.a the same decodes through that
# library are timed beside ours, for a change's effect.
# Usage: bench/png_decode.sh [BUILD_DIR]   (RUNS=10 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/decode_link.sh"
decode_prepare "${1:-}" hyperfine /usr/bin/convert python3
work=$(mktemp -d /dev/shm/zorvex-png-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
link_decode "$lib" "$work/ours"
if [[ -n ${BEFORE_LIB:-} ]]; then
    link_decode "$BEFORE_LIB" "$work/before"
fi

# The launch bench's picture: a desaturated plasma with some grain, zlib level 6.
/usr/bin/convert -seed 7 -size 1500x1000 plasma:fractal -modulate 100,35 -resize 6000x4000! "$work/big.ppm"
/usr/bin/convert "$work/big.ppm" -depth 8 -define png:compression-level=6 "PNG24:$work/rgb.png"
/usr/bin/convert "$work/big.ppm" -depth 8 -alpha set -channel A -fx '0.5+0.5*i/w' +channel \
    -define png:compression-level=6 "PNG32:$work/rgba.png"
/usr/bin/convert "$work/big.ppm" -depth 8 -colorspace Gray -define png:compression-level=6 "PNG8:$work/gray.png"
/usr/bin/convert "$work/big.ppm" -depth 8 -colors 200 -define png:compression-level=6 "PNG8:$work/palette.png"
rm "$work/big.ppm"

for kind in rgb rgba gray palette; do
    f="$work/$kind.png"
    theirs=$(mean "/usr/bin/convert $f rgb:/dev/null")
    for box in "" "1920 1080"; do
        label="PNG 6000x4000 $kind $([[ -z $box ]] && echo full || echo "fitted 1920x1080")"
        ours=$(mean "$work/ours png $f $box")
        before=0
        [[ -x $work/before ]] && before=$(mean "$work/before png $f $box")
        python3 -c '
import sys
label, a, b, c = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
line = f"{label:<40} ours {a*1000:7.1f} ms  convert {c*1000:7.1f} ms  ratio {a/c:5.2f}"
if b > 0:
    line += f"  before {b*1000:7.1f} ms  ours/before {a/b:5.2f}"
print(line)' "$label" "$ours" "$before" "$theirs"
    done
done
