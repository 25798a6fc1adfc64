#!/bin/sh
# The real program under Xvfb: a double click on the picture opens the full-screen window, Esc
# brings the main window back with the same file selected; the Filter button's menu; a
# full-screen start that Esc ends. Screenshots for looking at.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" tests/app/xvfb_fullscreen.sh BUILD_DIR [FILE]
set -eu
. "$(dirname "$0")/xvfb_window.sh"
build=${1:?build folder}
file=${2:-$(dirname "$0")/../../samples/sunset.jpg}
shots=$build/screenshots
mkdir -p "$shots"
"$build/zorvex" "$file" /ds &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
main_window
sleep 1 # let the window settle before the first picture of it
import -window root "$shots/keys_1_main.png"
# The picture panel fills the view pane right of the 156-pixel browser.
xdotool mousemove --window "$win" 600 360 click --repeat 2 --delay 80 1
sleep 1
import -window root "$shots/keys_2_fullscreen.png"
xdotool key Escape
sleep 1
import -window root "$shots/keys_3_back.png"
xdotool getwindowname "$win"
# The Filter button's drop-down copy of the Filter menu (the button's arrow part).
xdotool mousemove --window "$win" 384 35 click 1
sleep 1
import -window root "$shots/keys_4_filter_popup.png"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true

# A full-screen start ("/fs") offers Exit: Esc ends the program without the main window.
"$build/zorvex" "$file" /fs /ds &
pid=$!
sleep 2
import -window root "$shots/keys_5_fs_start.png"
xdotool key Escape
for _ in $(seq 25); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "full-screen start: still running after Esc" >&2; exit 1; fi
wait $pid && echo "full-screen start: ended by Esc"
echo "screenshots in $shots"
