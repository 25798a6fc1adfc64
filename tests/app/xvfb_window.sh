# Sourced by the Xvfb scripts: waits for the main window, puts it at 0,0 in 1000x700 and sets
# $win to it, so that the scripts' clicks land where they say.
main_window() {
    win=
    for _ in $(seq 50); do
        win=$(xdotool search --name '^Zorvex - ' 2>/dev/null | head -1) && [ -n "$win" ] && break
        sleep 0.2
    done
    [ -n "$win" ] || { echo "no main window" >&2; exit 1; }
    xdotool windowmove "$win" 0 0 windowsize "$win" 1000 700
}
