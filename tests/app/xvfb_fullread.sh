#!/bin/sh
# The real program under Xvfb: a large PNG fitted (decoded reduced), then turned by key while its
# file waits (a FIFO stands in its place): the bars hide and come back by key meanwhile, the
# progress bar shows, and the turn comes once the file is let go. Screenshots for looking at.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" tests/app/xvfb_fullread.sh BUILD_DIR
set -eu
. "$(dirname "$0")/xvfb_window.sh"
build=${1:?build folder}
shots=$build/screenshots
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$shots"
convert -size 4000x3000 plasma:fractal -seed 7 \
    -fill white -pointsize 300 -gravity center -annotate 0 'Zorvex' "$work/big.png"
"$build/zorvex" "$work/big.png" /ds &
pid=$!
main_window
sleep 1
import -window root "$shots/fullread_1_fitted.png"
# The file waits from now on: its next read blocks until the FIFO is written.
mv "$work/big.png" "$work/big.data"
mkfifo "$work/big.png"
xdotool mousemove --window "$win" 580 360 click 1
xdotool key ctrl+l
sleep 0.6
xdotool key F4
sleep 0.5
import -window root "$shots/fullread_2_bars_hidden_while_reading.png"
xdotool key F3
sleep 0.5
import -window root "$shots/fullread_3_progress_while_reading.png"
# Let it go: the probe gets the head through the FIFO, the reader the file itself.
exec 3>"$work/big.png"
mv "$work/big.data" "$work/big.png"
head -c 65536 "$work/big.png" >&3 2>/dev/null || true
exec 3>&-
sleep 3
import -window root "$shots/fullread_4_turned.png"
