#!/usr/bin/env bash
# Frames per second of the image panel on a 6000x4000 picture (scrolling at 100 %, resizing with
# Fit) and the time to the first fitted paint, in a real X window when xvfb-run is there.
set -eu
build=${1:-build}
exe="$build/bench/panel_fps_bench"
[[ -x $exe ]] || { echo "build the panel_fps_bench target first"; exit 1; }
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" 400
else
    QT_QPA_PLATFORM=offscreen "$exe" 400
fi
