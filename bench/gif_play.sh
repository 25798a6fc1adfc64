#!/usr/bin/env bash
# CPU share of one core while a 200-frame 800x600 GIF plays at 40 ms and 100 ms per frame, opaque
# and with transparency, in a real X window when xvfb-run is there, else on the offscreen platform.
set -eu
build=${1:-build}
exe="$build/bench/gif_play_bench"
[[ -x $exe ]] || { echo "build the gif_play_bench target first"; exit 1; }
for mode in opaque transparent; do
    for delay in 4 10; do
        if command -v xvfb-run >/dev/null; then
            xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" 5 "$delay" "$mode"
        else
            QT_QPA_PLATFORM=offscreen "$exe" 5 "$delay" "$mode"
        fi
    done
done
