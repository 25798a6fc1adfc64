#!/usr/bin/env bash
# Decode times of the WebP, AVIF, HEIC and JPEG XL readers against each library's own tool on the
# same 3000x2000 files, in the same run, as ratios (ours / theirs; below 1 is faster). The tools
# write their cheapest output to tmpfs (dwebp and djxl PPM, avifdec and heif-convert Y4M, which
# skips the conversion to RGB that we do); ours holds the picture in memory. With a second build
# folder (of an earlier version, say), its readers run too in the same run, as "before".
# Usage: modern_decode.sh [BUILD_DIR] [BASELINE_BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/decode_link.sh"
decode_prepare "${1:-}" hyperfine /usr/bin/convert cwebp dwebp avifenc avifdec heif-enc heif-convert cjxl djxl
work=$(mktemp -d)
shm=$(mktemp -d /dev/shm/zorvex-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
link_decode "$lib" "$work/decode"
baseline=
if [[ -n ${2:-} ]]; then
    base=$2
    [[ $base = /* ]] || base="$root/$base"
    [[ -f $base/codec/libzcodec.a ]] || { echo "no $base/codec/libzcodec.a" >&2; exit 1; }
    link_decode "$base/codec/libzcodec.a" "$work/decode-baseline"
    baseline="$work/decode-baseline"
fi

seed="$root/../shared/corpus/exif-orientation-examples/Landscape_1.jpg"
if [[ -f $seed ]]; then
    /usr/bin/convert "$seed" -resize '3000x2000!' -attenuate 0.3 +noise Gaussian "$work/pic.png"
else
    /usr/bin/convert -size 3000x2000 plasma:fractal "$work/pic.png"
fi
threads=$(( $(nproc) < 8 ? $(nproc) : 8 )) # what our readers use
cwebp -quiet -q 80 "$work/pic.png" -o "$work/pic.webp"
cwebp -quiet -lossless "$work/pic.png" -o "$work/lossless.webp"
avifenc -j "$threads" -s 8 "$work/pic.png" "$work/pic.avif" >/dev/null
heif-enc -q 80 "$work/pic.png" -o "$work/pic.heic" >/dev/null
cjxl "$work/pic.png" "$work/pic.jxl" -d 1 >/dev/null 2>&1

row() { # label ours theirs
    local a b c=0
    a=$(mean "$2"); b=$(mean "$3")
    [[ -n $baseline ]] && c=$(mean "$baseline ${2#"$d "}")
    python3 -c 'import sys; a,b,c=map(float,sys.argv[2:5]); print(f"{sys.argv[1]:<40} ours {a*1000:8.1f} ms  theirs {b*1000:8.1f} ms  ratio {a/b:5.2f}" + (f"  before {c*1000:8.1f} ms  ratio {c/b:5.2f}" if c else ""))' "$1" "$a" "$b" "$c"
}
d="$work/decode"
row "WebP lossy vs dwebp -ppm" "$d webp $work/pic.webp" "dwebp -quiet $work/pic.webp -ppm -o $shm/o.ppm"
row "WebP lossy fitted 1280x1024 vs dwebp -resize" "$d webp $work/pic.webp 1280 1024" "dwebp -quiet $work/pic.webp -resize 1536 1024 -ppm -o $shm/o.ppm"
row "WebP lossless vs dwebp -ppm" "$d webp $work/lossless.webp" "dwebp -quiet $work/lossless.webp -ppm -o $shm/o.ppm"
row "AVIF 4:2:0 vs avifdec -j $threads to y4m" "$d avif $work/pic.avif" "avifdec -j $threads $work/pic.avif $shm/o.y4m"
row "HEIC vs heif-convert to y4m" "$d heif $work/pic.heic" "heif-convert $work/pic.heic $shm/o.y4m"
row "JPEG XL vs djxl to ppm" "$d jxl $work/pic.jxl" "djxl $work/pic.jxl $shm/o.ppm --num_threads=$threads"
