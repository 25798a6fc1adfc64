#!/usr/bin/env bash
# Decoding and encoding a 6000x4000 24-bit picture as BMP, PCX and TGA with our codec and with
# ImageMagick's convert, in the same run; prints each time ratio (convert / ours, above 1 means
# we are faster) and our peak memory against the bitmap plus the file.
# usage: bench/codec_bench.sh [BUILD_DIR]   (the build must hold codec/libzcodec.a)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=$(cd "${1:-$repo/build}" && pwd)
for tool in convert hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "codec_bench: needs $tool" >&2; exit 1; }
done
lib=$(find "$build" -name libzcodec.a | head -1)
[[ -n $lib ]] || { echo "codec_bench: no libzcodec.a under $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -I"$repo" "$here/codec_bench.cpp" "$lib" -ljpeg -lpng -ltiff -lgif $(pkg-config --libs libwebp libwebpdemux libavif libheif libjxl libjxl_threads) -o "$work/codec_bench"

W=6000 H=4000
photo="$repo/../shared/corpus/exif-orientation-examples/Landscape_1.jpg"
# A photograph scaled up, so that RLE formats meet real content rather than flat colour.
if [[ -f $photo ]]; then
    convert "$photo" -resize "${W}x${H}!" -depth 8 "rgb:$work/in.rgb"
else
    convert -size "${W}x${H}" plasma:fractal -depth 8 "rgb:$work/in.rgb"
fi
bitmap=$((W * H * 3))

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"; }

printf '%-5s %-7s %10s %10s %8s %12s %8s\n' format step ours_s convert_s ratio peak_MB limit_MB
for fmt in bmp pcx tga; do
    convert -size "${W}x${H}" -depth 8 "rgb:$work/in.rgb" "$work/ref.$fmt"
    file=$(stat -c %s "$work/ref.$fmt")
    limit=$(( (bitmap + file) * 12 / 10 / 1048576 ))

    hyperfine -N -w 1 -r 5 --export-json "$work/o.json" "$work/codec_bench decode $work/ref.$fmt $work/o.rgb" >/dev/null
    hyperfine -N -w 1 -r 5 --export-json "$work/m.json" "convert $work/ref.$fmt -depth 8 rgb:$work/m.rgb" >/dev/null
    # ImageMagick 6 stores and reads bottom-left TGA rows in reverse (the TGA suites' references
    # agree with us), so its TGA decode is compared flipped.
    if [[ $fmt == tga ]]; then convert "$work/ref.$fmt" -flip -depth 8 "rgb:$work/m.rgb"; fi
    cmp -s "$work/o.rgb" "$work/m.rgb" || echo "codec_bench: $fmt decodes differ from convert's" >&2
    o=$(mean "$work/o.json") m=$(mean "$work/m.json")
    kb=$(peak_kb "$work/codec_bench" decode "$work/ref.$fmt" "$work/o.rgb")
    printf '%-5s %-7s %10.3f %10.3f %8.2f %12.1f %8d\n' "$fmt" decode "$o" "$m" "$(python3 -c "print($m/$o)")" \
        "$(python3 -c "print($kb/1024)")" "$limit"

    hyperfine -N -w 1 -r 5 --export-json "$work/o.json" "$work/codec_bench encode $work/in.rgb $W $H $work/o.$fmt" >/dev/null
    hyperfine -N -w 1 -r 5 --export-json "$work/m.json" "convert -size ${W}x${H} -depth 8 rgb:$work/in.rgb $work/m.$fmt" >/dev/null
    o=$(mean "$work/o.json") m=$(mean "$work/m.json")
    kb=$(peak_kb "$work/codec_bench" encode "$work/in.rgb" $W $H "$work/o.$fmt")
    printf '%-5s %-7s %10.3f %10.3f %8.2f %12.1f %8d\n' "$fmt" encode "$o" "$m" "$(python3 -c "print($m/$o)")" \
        "$(python3 -c "print($kb/1024)")" "$limit"
done
