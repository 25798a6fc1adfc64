#!/usr/bin/env bash
# The main window's longest event-loop stall while it lists 100,000 files, the folder read on the
# window's thread and on a worker. Usage: bench/folder_stall.sh [build folder] [RUNS]
set -eu
build=${1:-build}
cmake --build "$build" --target folder_stall_bench >/dev/null
TMPDIR=/dev/shm xvfb-run -a -s "-screen 0 1600x1200x24" "$build/folder_stall_bench" "${2:-5}"
