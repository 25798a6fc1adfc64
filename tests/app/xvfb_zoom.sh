#!/bin/sh
# The real program under Xvfb: a large photo fitted, then zoomed by keys at the mouse and by the
# wheel with Ctrl, with the zoom in the status bar; a turn by key. Screenshots for looking at.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" tests/app/xvfb_zoom.sh BUILD_DIR
set -eu
. "$(dirname "$0")/xvfb_window.sh"
build=${1:?build folder}
shots=$build/screenshots
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$shots"
# A picture large enough to be fitted, with detail to see at 400 %.
convert -size 3000x2000 plasma:fractal -seed 7 \
    -fill white -pointsize 160 -gravity center -annotate 0 'Zorvex' "$work/big.jpg"
convert -size 800x600 gradient:blue-yellow "$work/next.png"
"$build/zorvex" "$work/big.jpg" /ds &
pid=$!
main_window
sleep 1
import -window root "$shots/zoom_1_fitted.png"
# Click the picture (it takes the focus), then "+" three times with the mouse on the text.
xdotool mousemove --window "$win" 580 360 click 1
xdotool key plus key plus key plus
sleep 1
import -window root "$shots/zoom_2_keys.png"
# Ctrl+wheel up twice at the same place: 200 % then 300 % ... up to the crisp 400 %.
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl
sleep 1.5
import -window root "$shots/zoom_3_wheel.png"
xdotool key ctrl+l
sleep 1
import -window root "$shots/zoom_4_turned.png"
xdotool key 0
sleep 1
import -window root "$shots/zoom_5_fit_again.png"
# The View menu with the zoom items, and the picture's menu with the turn keys.
xdotool mousemove --window "$win" 59 8 click 1
sleep 1
import -window root "$shots/zoom_6_view_menu.png"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$win" 580 360 click 3
sleep 1
import -window root "$shots/zoom_7_picture_menu.png"
xdotool key Escape
