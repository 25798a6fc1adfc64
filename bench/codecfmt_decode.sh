#!/usr/bin/env bash
# Decode times of the codec against djpeg and ImageMagick on the same files, in the same run,
# printed as ratios (ours / theirs; below 1 is faster). Usage: codecfmt_decode.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/decode_link.sh"
decode_prepare "${1:-}" hyperfine djpeg /usr/bin/convert cjpeg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
link_decode "$lib" "$work/decode"

# A 6000x4000 photograph-like picture: a corpus photo scaled up with noise, or plasma without it.
seed="$root/../shared/corpus/exif-orientation-examples/Landscape_1.jpg"
if [[ -f $seed ]]; then
    /usr/bin/convert "$seed" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian "$work/big.ppm"
else
    /usr/bin/convert -size 6000x4000 plasma:fractal "$work/big.ppm"
fi
cjpeg -quality 90 -outfile "$work/big.jpg" "$work/big.ppm"
/usr/bin/convert "$work/big.ppm" -resize 4000x3000 "$work/next.ppm"
cjpeg -quality 90 -outfile "$work/next.jpg" "$work/next.ppm"
/usr/bin/convert "$work/big.ppm" -resize 3000x2000 "$work/mid.ppm"
/usr/bin/convert "$work/mid.ppm" "$work/mid.png"
/usr/bin/convert "$work/mid.ppm" -compress LZW "$work/mid.tif"

row() { # label ours theirs
    local a b
    a=$(mean "$2"); b=$(mean "$3")
    python3 -c 'import sys; a,b=float(sys.argv[2]),float(sys.argv[3]); print(f"{sys.argv[1]:<44} ours {a*1000:8.1f} ms  theirs {b*1000:8.1f} ms  ratio {a/b:5.2f}")' "$1" "$a" "$b"
}
# In the viewer's steady state: decoded in one process, each picture replacing the last, with
# malloc keeping freed large buffers (--keep), against djpeg's whole run.
inproc() { # label "decode args" theirs
    local a b
    a=$("$work/decode" $2 --repeat 8 --keep); b=$(mean "$3")
    python3 -c 'import sys; a,b=float(sys.argv[2])/1000,float(sys.argv[3]); print(f"{sys.argv[1]:<44} ours {a*1000:8.1f} ms  theirs {b*1000:8.1f} ms  ratio {a/b:5.2f}")' "$1" "$a" "$b"
}
d="$work/decode"
row "JPEG 6000x4000 full decode vs djpeg" "$d jpeg $work/big.jpg" "djpeg -outfile /dev/null $work/big.jpg"
# djpeg to /dev/null never holds the picture; written into memory (tmpfs) it pays for the pages
# as our bitmap does.
row "JPEG 6000x4000 full decode vs djpeg to tmpfs" "$d jpeg $work/big.jpg" "djpeg -outfile /dev/shm/zorvex-bench.ppm $work/big.jpg"
rm -f /dev/shm/zorvex-bench.ppm
inproc "JPEG 6000x4000 full, next picture in process" "jpeg $work/big.jpg" "djpeg -outfile /dev/null $work/big.jpg"
inproc "JPEG 4000x3000 fitted, next picture" "jpeg $work/next.jpg 1280 1024" "djpeg -scale 3/8 -outfile /dev/null $work/next.jpg"
row "JPEG 6000x4000 fitted 1280x1024 vs djpeg" "$d jpeg $work/big.jpg 1280 1024" "djpeg -scale 3/8 -outfile /dev/null $work/big.jpg"
row "JPEG 4000x3000 fitted 1280x1024 vs djpeg" "$d jpeg $work/next.jpg 1280 1024" "djpeg -scale 3/8 -outfile /dev/null $work/next.jpg"
row "PNG 3000x2000 vs convert to raw" "$d png $work/mid.png" "/usr/bin/convert $work/mid.png rgb:/dev/null"
row "TIFF LZW 3000x2000 vs convert to raw" "$d tiff $work/mid.tif" "/usr/bin/convert $work/mid.tif rgb:/dev/null"
