#!/usr/bin/env bash
# What colour management costs a JPEG decode: a 6000x4000 photograph tagged with a Display P3
# profile, decoded in process with the transform and without it (the same decode, pixels left as
# stored), full and fitted, beside djpeg in the same run. The wall ratio "managed / as stored" is
# what the transform adds to the wait for a picture; it should stay below 1.15. The CPU ratio
# says what it costs the machine. Usage: colour_decode.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/decode_link.sh"
decode_prepare "${1:-}" hyperfine djpeg /usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
link_decode "$lib" "$work/decode"
# The profile: Display P3's primaries and the sRGB curve, made with lcms2.
cat >"$work/p3.c" <<'C'
#include <lcms2.h>
int main(int argc, char** argv)
{
    cmsCIExyY d65 = {0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* c = cmsBuildParametricToneCurve(0, 4, srgb);
    cmsToneCurve* three[3] = {c, c, c};
    return cmsSaveProfileToFile(cmsCreateRGBProfile(&d65, &p3, three), argv[1]) ? 0 : 1;
}
C
gcc "$work/p3.c" -llcms2 -o "$work/p3" && "$work/p3" "$work/p3.icc"

seed="$root/../shared/corpus/exif-orientation-examples/Landscape_1.jpg"
if [[ -f $seed ]]; then
    /usr/bin/convert "$seed" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian "$work/big.ppm"
else
    /usr/bin/convert -size 6000x4000 plasma:fractal "$work/big.ppm"
fi
/usr/bin/convert "$work/big.ppm" -profile "$work/p3.icc" -quality 90 "$work/p3.jpg"

# Milliseconds a decode takes in the viewer's steady state (see codecfmt_decode.cpp).
# Two numbers: wall milliseconds, and CPU milliseconds of all threads (the transform's own
# threads included).
inproc() { "$work/decode" jpeg "$work/p3.jpg" "$@" --repeat "${REPEAT:-12}" --keep --cpu; }
show() { # label "managed wall cpu" "stored wall cpu" djpeg-seconds
    python3 -c '
import sys
(aw, ac), (bw, bc), c = map(float, sys.argv[2].split()), map(float, sys.argv[3].split()), float(sys.argv[4])
print(f"{sys.argv[1]:<32} wall: managed {aw:6.1f} ms, as stored {bw:6.1f} ms, djpeg {c*1000:6.1f} ms, managed/stored {aw/bw:5.3f}")
print(" " * 33 + f"CPU:  managed {ac:6.1f} ms, as stored {bc:6.1f} ms, managed/stored {ac/bc:5.3f}")' "$@"
}
full_dj=$(mean "djpeg -outfile /dev/null $work/p3.jpg")
show "JPEG 6000x4000 P3, full" "$(inproc)" "$(inproc --as-stored)" "$full_dj"
fit_dj=$(mean "djpeg -scale 3/8 -outfile /dev/null $work/p3.jpg")
show "JPEG 6000x4000 P3, fit 1280x1024" "$(inproc 1280 1024)" "$(inproc 1280 1024 --as-stored)" "$fit_dj"
