#!/usr/bin/env bash
# PNG decode times of a 6000x4000 picture (RGB, RGBA, gray, palette), full and fitted to a
# 1920x1080 screen, against ImageMagick's decode to raw in the same run, printed as ratios (ours /
# theirs; below 1 is faster). With BEFORE_LIB=/path/libzcodec.a the same decodes through that
# library are timed beside ours, for a change's effect.
# Usage: bench/png_decode.sh [BUILD_DIR]   (RUNS=10 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
lib="$build/codec/libzcodec.a"
[[ -f $lib ]] || { echo "no $lib: build the zcodec target first" >&2; exit 1; }
for tool in hyperfine /usr/bin/convert python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d /dev/shm/zorvex-png-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/decode_link.sh"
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

mean() {
    hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$work/t.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json"
}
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
