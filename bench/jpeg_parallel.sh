#!/usr/bin/env bash
# The reduced decode of a large baseline JPEG (the fitted view's read): the reader on its
# multi-threaded path, the same reader on libjpeg alone (as it was before), and `djpeg -scale`, in
# one run, at 2/8 and at 3/8 (what a 6000x4000 picture takes on a 1600x1200 or 1920x1080 screen),
# on the 6000x4000 picture bench/launch.sh makes (also with restart markers) and on a 4000x3000
# one made from it; and with 4:2:0 chroma, as cameras write it, at 4/8 and 6/8 on that 4000x3000
# one (what 12 megapixels take on a 1080p and on a 2560x1440 screen) and at 5/8, 6/8 and 7/8 on a
# 6000x4000 one (24 megapixels on a 3440x1440, a 3840x2160 and a 5120x2880 screen). The parallel
# path's CPU time (all threads) is printed beside libjpeg's.
# Prints the medians and the ratios (above 1: ours is faster).
# usage: bench/jpeg_parallel.sh [BUILD_DIR] [RUNS]   (the build must hold codec/libzcodec.a)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-15}
for tool in djpeg jpegtran convert hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "jpeg_parallel: needs $tool" >&2; exit 1; }
done
lib=$(find "$build" -name libzcodec.a | head -1)
[[ -n $lib ]] || { echo "jpeg_parallel: no libzcodec.a under $build" >&2; exit 1; }
big=/dev/shm/zorvex-launch-pictures.v3/big.jpg
[[ -f $big ]] || { echo "jpeg_parallel: no $big; run: LAUNCH_CASES=big-jpg bench/launch.sh $build 3" >&2; exit 1; }

work=$(mktemp -d /dev/shm/zorvex-jpeg-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$repo" "$here/jpeg_parallel_bench.cpp" "$lib" -ljpeg -lpng -lz -ltiff -lgif \
    $(pkg-config --libs libwebp libwebpdemux libavif libheif libjxl libjxl_threads lcms2) -ldl -lpthread \
    -o "$work/bench"
convert "$big" -resize 4000x3000! -quality 90 "$work/medium.jpg"
convert "$big" -resize 4000x3000! -quality 90 -sampling-factor 2x2 "$work/medium-420.jpg"
convert "$big" -quality 90 -sampling-factor 2x2 "$work/big-420.jpg"
jpegtran -restart 1 -outfile "$work/big-restarts.jpg" "$big" # the same picture with a marker each MCU row

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), $runs runs each, medians in ms"
printf '%-30s %6s %9s %9s %9s %13s %11s %14s\n' picture scale parallel libjpeg djpeg "libjpeg/ours" "djpeg/ours" \
    "cpu ours/lib"
for file in "$big" "$work/big-restarts.jpg" "$work/medium.jpg" "$work/medium-420.jpg" "$work/big-420.jpg"; do
    size=$(python3 -c 'import sys
d=open(sys.argv[1],"rb").read(); i=2
while i < len(d):
    m=d[i+1]; n=d[i+2]<<8|d[i+3]
    if m in (0xC0,0xC1): print("%dx%d" % (d[i+7]<<8|d[i+8], d[i+5]<<8|d[i+6])); break
    i+=2+n' "$file")
    scales="2 3"
    [[ $file == "$work/medium-420.jpg" ]] && scales="4 6"
    [[ $file == "$work/big-420.jpg" ]] && scales="5 6 7"
    for scale in $scales; do
        read -r ours single taken oursCpu singleCpu < <("$work/bench" time "$file" "$scale" "$runs")
        [[ $taken == "$runs" ]] || echo "jpeg_parallel: only $taken of $runs decodes took the parallel path" >&2
        hyperfine -N -w 2 -r "$runs" --export-json "$work/djpeg.json" \
            "djpeg -scale $scale/8 -dct int -outfile /dev/null $file" >/dev/null 2>&1
        djpeg=$(python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' \
            "$work/djpeg.json")
        printf '%-30s %6s %9s %9s %9s %13s %11s %14s\n' "$size $(basename "$file")" "$scale/8" "$ours" "$single" \
            "$djpeg" "$(python3 -c "print('%.2f' % ($single / $ours))")" "$(python3 -c "print('%.2f' % ($djpeg / $ours))")" \
            "$oursCpu/$singleCpu"
    done
done
