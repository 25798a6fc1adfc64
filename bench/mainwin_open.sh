#!/usr/bin/env bash
# Selection to picture in the main window (6000x4000 and 640x480 JPEGs, stepping a folder of
# 4000x3000 JPEGs), beside djpeg on the same files. Usage: bench/mainwin_open.sh [build folder]
set -eu
build=${1:-build}
cmake --build "$build" --target mainwin_bench >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/mainwin_bench"
