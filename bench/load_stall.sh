#!/usr/bin/env bash
# The main window's longest event-loop stall while it loads a 20000x20000 PNG fitted to the view,
# on a worker and through the old synchronous load. Usage: bench/load_stall.sh [build folder]
set -eu
build=${1:-build}
cmake --build "$build" --target load_stall_bench >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/load_stall_bench"
