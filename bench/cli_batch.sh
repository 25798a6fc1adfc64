#!/usr/bin/env bash
# zorvex-cli over a photo collection, against the general tools, in the same run on all cores:
#  - N 6000x4000 photos fitted into 1600x1600 as JPEG q85: zorvex-cli convert --fit against
#    ImageMagick (convert through xargs -P, plain and with its jpeg:size decode hint) and
#    vipsthumbnail (through xargs -P) when installed; and the peak memory of our batch;
#  - info --json over every file of the corpus against exiftool -json (else identify).
# Ratios are ours / theirs: below 1 is faster. The machine may be shared: figures are of one run.
# Usage: cli_batch.sh [BUILD_DIR] [N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
count=${2:-${PHOTOS:-60}}
cli="$build/zorvex-cli"
[[ -x $cli ]] || { echo "no $cli: build zorvex-cli first" >&2; exit 1; }
command -v /usr/bin/convert >/dev/null || { echo "missing ImageMagick" >&2; exit 1; }
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One photo-like 6000x4000 JPEG (a real photo enlarged, with grain so it compresses like one),
# copied under distinct names.
seed="$root/../shared/corpus/exif-orientation-examples/Landscape_1.jpg"
mkdir -p "$work/photos"
if [[ -f $seed ]]; then
    /usr/bin/convert "$seed" -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
else
    /usr/bin/convert -size 6000x4000 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
fi
for ((i = 0; i < count; i++)); do cp "$work/photo.jpg" "$work/photos/p$i.jpg"; done
cat "$work"/photos/*.jpg >/dev/null # in the page cache for everyone

seconds() { # command...: wall seconds
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    python3 -c "print(f'{$t1 - $t0:.2f}')"
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

echo "$count photos 6000x4000 fitted to 1600x1600 JPEG q85, $cores cores"
fresh
ours=$(seconds "$cli" convert "$work"/photos/*.jpg --to "$work/out" --format jpg --fit 1600x1600 --quality 85 --quiet)
printf '%-46s %7ss\n' "zorvex-cli convert --fit" "$ours"
fresh
im=$(seconds sh -c "ls '$work'/photos/*.jpg | xargs -P $cores -I{} sh -c 'f={}; /usr/bin/convert \"\$f\" -auto-orient -resize 1600x1600\\> -quality 85 \"$work/out/\$(basename \"\$f\")\"'")
printf '%-46s %7ss  ratio %s\n' "ImageMagick convert, xargs -P $cores" "$im" "$(ratio "$ours" "$im")"
fresh
imh=$(seconds sh -c "ls '$work'/photos/*.jpg | xargs -P $cores -I{} sh -c 'f={}; /usr/bin/convert -define jpeg:size=3200x3200 \"\$f\" -auto-orient -resize 1600x1600\\> -quality 85 \"$work/out/\$(basename \"\$f\")\"'")
printf '%-46s %7ss  ratio %s\n' "ImageMagick with -define jpeg:size, xargs" "$imh" "$(ratio "$ours" "$imh")"
if command -v vipsthumbnail >/dev/null; then
    fresh
    vips=$(seconds sh -c "ls '$work'/photos/*.jpg | xargs -P $cores -n 4 vipsthumbnail -s 1600x1600 -o '$work/out/%s.jpg[Q=85]'")
    printf '%-46s %7ss  ratio %s\n' "vipsthumbnail, xargs -P $cores -n 4" "$vips" "$(ratio "$ours" "$vips")"
fi
fresh
peak=$( { /usr/bin/time -v "$cli" convert "$work"/photos/*.jpg --to "$work/out" --format jpg --fit 1600x1600 \
          --quality 85 --quiet >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
echo "zorvex-cli --fit peak memory: $((peak / 1024)) MB on $cores jobs"
fresh
peak=$( { /usr/bin/time -v "$cli" convert "$work"/photos/*.jpg --to "$work/out" --format jpg --size 1600x1067 \
          --quality 85 --quiet >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
echo "zorvex-cli --size (full decode) peak memory: $((peak / 1024)) MB on $cores jobs"

corpus="$root/../shared/corpus"
if [[ -d $corpus ]]; then
    find "$corpus" -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' -o -iname '*.gif' -o -iname '*.tif' \
        -o -iname '*.tiff' -o -iname '*.bmp' \) -size -20M > "$work/files"
    n=$(wc -l < "$work/files")
    echo "info over $n corpus files (JPEG, PNG, GIF, TIFF, BMP), one process each tool"
    ours=$(seconds sh -c "tr '\n' '\0' < '$work/files' | xargs -0 '$cli' info --json --")
    printf '%-46s %7ss\n' "zorvex-cli info --json" "$ours"
    if command -v exiftool >/dev/null; then
        theirs=$(seconds sh -c "tr '\n' '\0' < '$work/files' | xargs -0 exiftool -json -q -q --")
        printf '%-46s %7ss  ratio %s\n' "exiftool -json" "$theirs" "$(ratio "$ours" "$theirs")"
    fi
    theirs=$(seconds sh -c "tr '\n' '\0' < '$work/files' | xargs -0 /usr/bin/identify")
    printf '%-46s %7ss  ratio %s\n' "ImageMagick identify" "$theirs" "$(ratio "$ours" "$theirs")"
fi
