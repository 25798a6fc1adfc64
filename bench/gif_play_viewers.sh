#!/usr/bin/env bash
# First frame on screen, peak memory and playing CPU of long GIFs at 40 ms a frame (25 fps), for
# Zorvex and for the general viewers qimgv and nsxiv when they are installed, in one run:
#   anim       a 200-frame 800x600 file alone in its folder
#   neighbour  the same file with a second 200-frame 800x600 GIF beside it (the launch reads
#              ahead the file after the shown one)
#   long       a 2,000-frame 480x270 file
# Each viewer runs alone on the display; the first frame counts as shown when a pixel of the
# animation's colour table appears on a 5x5 grid over its window (polled, so the figure is good
# to a poll of some 60 ms, process start included). Playing CPU is every thread's, over 5 s from
# /proc's scheduler figures. Then Zorvex's tick lateness over 10 s of each file in a real window
# (gif_play_bench play), idle and with every core kept busy by niced spinners. Without a display
# it runs under xvfb-run. Ends with Zorvex's figures over each other viewer's.
#   bench/gif_play_viewers.sh [build]      (GIF_CASES="anim long" and GIF_VIEWERS="zorvex qimgv" pick)
set -eu
if [[ -z ${DISPLAY:-} ]]; then
    command -v xvfb-run >/dev/null || { echo "gif_play_viewers: needs xvfb-run"; exit 0; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=${1:-build}
bench="$build/bench/gif_play_bench"
[[ -x $bench ]] || { echo "build the gif_play_bench target first"; exit 1; }
work=$(mktemp -d)
cfg=$(mktemp -d)
spinners=()
cleanup() {
    for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work" "$cfg"
}
trap cleanup EXIT
mkdir -p "$work/anim" "$work/neighbour" "$work/long"
"$bench" write "$work/anim/anim.gif" 4
cp "$work/anim/anim.gif" "$work/neighbour/a.gif"
"$bench" write "$work/neighbour/b.gif" 4 200 layered # the file after a.gif, as big
"$bench" write "$work/long/long.gif" 4 2000 plain 480x270
declare -A files=([anim]="$work/anim/anim.gif" [neighbour]="$work/neighbour/a.gif" [long]="$work/long/long.gif")
for c in anim neighbour long; do echo "$c: $(stat -c %s "${files[$c]}") bytes"; done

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

# Nanoseconds every thread of process $1 has run.
ran_ns() {
    local t=0 a
    for s in /proc/"$1"/task/*/schedstat; do
        read -r a _ <"$s" || true
        t=$((t + a))
    done
    echo "$t"
}

measure() {
    local key=$1; shift
    local log pid start win shown cpu0 cpu1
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
    sleep 1 # past the first frames, playing
    cpu0=$(ran_ns "$pid")
    sleep 5
    cpu1=$(ran_ns "$pid")
    kill "$pid"
    wait 2>/dev/null || true
    first[$key]=${shown:-}
    peak[$key]=$(( $(awk -F: '/Maximum resident/ { print $2 }' "$log") / 1024 ))
    cpu[$key]=$(echo "($cpu1 - $cpu0) / 50000000" | bc -l)
    printf '  %-8s first frame on screen %5s ms   peak %4d MB   playing CPU %5.1f%% of one core\n' "${key%%:*}" \
        "${shown:-never}" "${peak[$key]}" "${cpu[$key]}"
    rm -f "$log"
}
declare -A first peak cpu

cases=${GIF_CASES:-anim neighbour long}
viewers=${GIF_VIEWERS:-zorvex qimgv nsxiv}
wants() { [[ " $viewers " == *" $1 "* ]] && { [[ $1 == zorvex ]] || command -v "$1" >/dev/null; }; }
cp "$build/zorvex" "$cfg/zorvex"
for c in $cases; do
    echo "$c:"
    if wants zorvex; then measure "zorvex:$c" "$cfg/zorvex" "${files[$c]}" /ds; fi
    if wants qimgv; then measure "qimgv:$c" env HOME="$cfg" qimgv "${files[$c]}"; fi
    if wants nsxiv; then measure "nsxiv:$c" nsxiv -a "${files[$c]}"; fi
done

# Ticks of Zorvex's panel: how many came late and by how much at most, idle and loaded.
lateness() {
    "$bench" play "$1" 10 2>/dev/null | sed -n 's/.*CPU .* = \([0-9.]*\)% of one core; \([0-9]*\) frames shown late.*latest by \([0-9]*\) ms/  CPU \1%, \2 ticks late, latest by \3 ms/p'
}
for c in $cases; do
    [[ $c != neighbour ]] && wants zorvex || continue
    echo "zorvex ticks, $c, idle:$(lateness "${files[$c]}")"
    for _ in $(seq 1 "$(nproc)"); do
        nice -n 10 sh -c 'while :; do :; done' &
        spinners+=($!)
    done
    echo "zorvex ticks, $c, every core busy:$(lateness "${files[$c]}")"
    for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
    spinners=()
done

for c in $cases; do
    for other in qimgv nsxiv; do
        [[ -n ${peak[$other:$c]:-} && -n ${peak[zorvex:$c]:-} ]] || continue
        ratio=n/a # a viewer whose frame was never seen
        [[ -n ${first[zorvex:$c]} && -n ${first[$other:$c]} ]] &&
            ratio=$(printf '%.2f' "$(bc -l <<<"${first[zorvex:$c]} / ${first[$other:$c]}")")
        printf '%-9s zorvex/%-6s first frame %s   peak memory %.2f   playing CPU %.2f\n' "$c" "$other" "$ratio" \
            "$(bc -l <<<"${peak[zorvex:$c]} / ${peak[$other:$c]}")" \
            "$(bc -l <<<"${cpu[zorvex:$c]} / (${cpu[$other:$c]} + 0.0001)")"
    done
done
exit 0
