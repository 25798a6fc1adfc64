#!/usr/bin/env bash
# First frame on screen, peak memory and playing CPU for a 200-frame 800x600 GIF at 40 ms per
# frame (25 fps), for Zorvex and for the general viewers qimgv and nsxiv when they are installed.
# Each viewer runs alone on the display; the first frame counts as shown when a pixel of the
# animation's colour table appears on a 5x5 grid over its window (polled, so the figure is good
# to a poll of some 60 ms, process start included). Without a display it runs under xvfb-run.
# Ends with Zorvex's figures over each other viewer's.
#   bench/gif_play_viewers.sh [build]
set -eu
if [[ -z ${DISPLAY:-} ]]; then
    command -v xvfb-run >/dev/null || { echo "gif_play_viewers: needs xvfb-run"; exit 0; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=${1:-build}
bench="$build/bench/gif_play_bench"
[[ -x $bench ]] || { echo "build the gif_play_bench target first"; exit 1; }
file=$(mktemp --suffix=.gif)
trap 'rm -f "$file"' EXIT
"$bench" write "$file" 4
echo "animation: $(stat -c %s "$file") bytes"

# True when a pixel of the grid over window $1 has a colour of the animation's table
# (i, 7i mod 256, 255 - i).
shows_animation() {
    local geo x y w h
    geo=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    eval "$geo"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    local crop="${w}x${h}+${x}+${y}"
    import -window root -crop "$crop" png:- 2>/dev/null | convert png:- -sample 5x5! -depth 8 txt:- 2>/dev/null |
        awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0;
                               if (g == (7 * r) % 256 && b == 255 - r) found = 1 }
                       END { exit !found }'
}

measure() {
    local name=$1; shift
    local log pid start win shown cpu0 cpu1 ticks
    log=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 &
    sleep 0.05
    pid=$(pgrep -P $! | head -1)
    shown=
    for _ in $(seq 1 200); do
        win=$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1 || true)
        if [[ -n $win ]] && shows_animation "$win"; then
            shown=$(( ($(date +%s%N) - start) / 1000000 ))
            break
        fi
    done
    ticks=$(getconf CLK_TCK)
    cpu0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    sleep 5
    cpu1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    kill "$pid"
    wait 2>/dev/null || true
    peak[$name]=$(( $(awk -F: '/Maximum resident/ { print $2 }' "$log") / 1024 ))
    cpu[$name]=$(echo "($cpu1 - $cpu0) * 100 / $ticks / 5" | bc -l)
    printf '%-8s first frame on screen %5s ms   peak %4d MB   playing CPU %5.1f%% of one core\n' "$name" \
        "${shown:-never}" "${peak[$name]}" "${cpu[$name]}"
    rm -f "$log"
}
declare -A peak cpu

cfg=$(mktemp -d)
trap 'rm -rf "$file" "$cfg"' EXIT
cp "$build/zorvex" "$cfg/zorvex"
measure zorvex "$cfg/zorvex" "$file" /ds
command -v qimgv >/dev/null && measure qimgv env HOME="$cfg" qimgv "$file"
command -v nsxiv >/dev/null && measure nsxiv nsxiv -a "$file"
for other in qimgv nsxiv; do
    [[ -n ${peak[$other]:-} ]] || continue
    printf 'zorvex/%-6s peak memory %.2f   playing CPU %.2f\n' "$other" "$(bc -l <<<"${peak[zorvex]} / ${peak[$other]}")" \
        "$(bc -l <<<"${cpu[zorvex]} / (${cpu[$other]} + 0.0001)")"
done
exit 0
