#!/usr/bin/env bash
# A 200-frame 800x600 GIF: time until its first frame is on screen and peak memory, then the CPU
# share of one core while it plays at 40 ms (25 fps) and 100 ms per frame, opaque and with
# transparency, in a real X window when xvfb-run is there, else on the offscreen platform.
# bench/gif_play_viewers.sh sets the same file beside qimgv and nsxiv.
set -eu
build=${1:-build}
exe="$build/bench/gif_play_bench"
[[ -x $exe ]] || { echo "build the gif_play_bench target first"; exit 1; }
run() {
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$exe" "$@"
    fi
}
file=$(mktemp --suffix=.gif)
trap 'rm -f "$file"' EXIT
"$exe" write "$file" 4
run first "$file"
for mode in opaque transparent; do
    for delay in 4 10; do
        run 5 "$delay" "$mode"
    done
done
