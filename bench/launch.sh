#!/usr/bin/env bash
# Launch until the picture is on screen, Zorvex beside feh, qimgv and nsxiv (those installed), in
# one run: its own Xvfb, every file in memory (/dev/shm), every viewer started fresh (Zorvex with a
# fresh settings folder), the screen read every 10 ms until the picture's marker block shows.
# Prints the median of RUNS launches and the peak memory of each, and Zorvex's ratios.
# Usage: bench/launch.sh [build folder] [RUNS]
#   LAUNCH_VIEWERS="zorvex feh"   the viewers to run (default: Zorvex and those installed); also
#                                 qtfloor, a bare Qt label showing the picture: the least any Qt
#                                 Widgets viewer takes
#   ZORVEX_BEFORE=/path/zorvex    also runs that build as "before", for a change's effect
#   LAUNCH_CASES="big-jpg"        the cases to run (default: big-jpg small-jpg big-png huge-dir
#                                 anim-gif anim-pair anim-long: a 200-frame 800x600 GIF alone,
#                                 with a second big GIF after it, and 2,000 frames of 480x270)
#   LAUNCH_SESSION_BUS=0          runs without a session bus (by default one is started, as a
#                                 desktop has: without it libdbus forks to look for dbus-launch
#                                 in every program that joins the bus, Qt's accessibility)
#   LAUNCH_TRACE=1                prints Zorvex's own start-up steps (ZORVEX_TRACE_LAUNCH),
#                                 the median of RUNS launches per step, for each picture,
#                                 beside the before build's
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
marker=ff00ff

[[ -f $build/CMakeCache.txt ]] && cmake --build "$build" --target zorvex gif_play_bench >/dev/null
probe=$build/bench/launch_probe
mkdir -p "$build/bench"
if [[ ! -x $probe || $here/launch/launch_probe.cpp -nt $probe ]]; then
    g++ -std=c++20 -O2 -Wall -Wextra "$here/launch/launch_probe.cpp" -lX11 -lXext -lXdamage -o "$probe"
fi
floor=$build/bench/qt_floor
if [[ ! -x $floor || $here/launch/qt_floor.cpp -nt $floor ]]; then
    # shellcheck disable=SC2046 # pkg-config's words are separate arguments
    g++ -std=c++20 -O2 -fPIC "$here/launch/qt_floor.cpp" $(pkg-config --cflags --libs Qt6Widgets) -o "$floor"
fi

work=$(mktemp -d /dev/shm/zorvex-launch.XXXXXX)
xvfb_pid=
bus_pid=
cleanup() {
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The pictures: a desaturated plasma (no pixel near the marker colour) with some grain, so that
# the JPEG is as costly as a photograph, and a solid marker block in the middle.
pictures=/dev/shm/zorvex-launch-pictures.v3
if [[ ! -f $pictures/done ]]; then
    rm -rf "$pictures" && mkdir -p "$pictures"
    echo "making the test pictures in $pictures ..." >&2
    convert -seed 7 -size 1500x1000 plasma:fractal -modulate 100,35 -resize 6000x4000! \
        -fill "#$marker" -draw "rectangle 2700,1700 3300,2300" "$pictures/big.ppm"
    convert "$pictures/big.ppm" -depth 8 -define png:compression-level=6 "$pictures/big.png"
    convert "$pictures/big.ppm" -attenuate 0.4 +noise Gaussian -fill "#$marker" \
        -draw "rectangle 2700,1700 3300,2300" -quality 90 "$pictures/big.jpg"
    convert "$pictures/big.ppm" -resize 640x480! -fill "#$marker" -draw "rectangle 280,200 360,280" \
        -quality 90 "$pictures/small.jpg"
    rm "$pictures/big.ppm"
    touch "$pictures/done"
fi
# An animation of 200 frames of 800x600, the marker on every frame (its first frame counts).
if [[ ! -f $pictures/anim.gif ]]; then
    echo "making the animation in $pictures ..." >&2
    frames=$(mktemp -d /dev/shm/zorvex-launch-frames.XXXXXX)
    convert -seed 3 -size 800x600 plasma:fractal -modulate 100,35 "$frames/base.png"
    for i in $(seq -w 0 199); do
        convert "$frames/base.png" -roll "+$((10#$i * 4))+0" -fill "#$marker" -draw "rectangle 350,250 450,350" \
            "$frames/f$i.png"
    done
    convert -delay 4 -loop 0 "$frames"/f*.png "gif:$pictures/anim.gif.part"
    mv "$pictures/anim.gif.part" "$pictures/anim.gif"
    rm -rf "$frames"
fi
# The long animation: 2,000 frames of 480x270 at 25 fps, the marker in the middle of each.
if [[ ! -f $pictures/long.gif ]]; then
    "$build/bench/gif_play_bench" write "$pictures/long.gif.part" 4 2000 plain 480x270 marker
    mv "$pictures/long.gif.part" "$pictures/long.gif"
fi
cp "$pictures"/big.jpg "$pictures"/big.png "$pictures"/small.jpg "$pictures"/anim.gif "$work/"
# The animation with a second big one after it in its folder, which a viewer may read ahead.
mkdir "$work/pair" "$work/long"
cp "$pictures/anim.gif" "$work/pair/a.gif"
"$build/bench/gif_play_bench" write "$work/pair/b.gif" 4 200 layered
cp "$pictures/long.gif" "$work/long/"
# 100,000 empty pictures and the one real one, which sorts into the middle.
mkdir "$work/huge"
(cd "$work/huge" && seq -f "p%06g.jpg" 0 99999 | xargs touch && cp "$work/small.jpg" p050000x.jpg)

# Zorvex runs from a copy in its own folder: its settings file lives beside it.
mkdir "$work/zorvex"
cp "$build/zorvex" "$work/zorvex/zorvex"
if [[ -n ${ZORVEX_BEFORE:-} ]]; then
    mkdir "$work/before"
    cp "$ZORVEX_BEFORE" "$work/before/zorvex"
fi

display=
for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=:$n; break; fi
done
[[ -n $display ]] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
sleep 0.2

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
unset DBUS_SESSION_BUS_ADDRESS
if [[ ${LAUNCH_SESSION_BUS:-1} != 0 ]] && command -v dbus-daemon >/dev/null; then
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
    bus_pid=$!
    for _ in $(seq 100); do [[ -s $work/bus ]] && break; sleep 0.02; done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
fi
viewers=${LAUNCH_VIEWERS:-${ZORVEX_BEFORE:+before }zorvex feh qimgv nsxiv}

# The command line of VIEWER for CASE.
command_for() {
    local viewer=$1 case=$2 file
    case $case in
    big-jpg) file=$work/big.jpg ;;
    small-jpg) file=$work/small.jpg ;;
    big-png) file=$work/big.png ;;
    huge-dir) file=$work/huge/p050000x.jpg ;;
    anim-gif) file=$work/anim.gif ;;
    anim-pair) file=$work/pair/a.gif ;;
    anim-long) file=$work/long/long.gif ;;
    esac
    case $viewer in
    zorvex | before) echo "$work/$viewer/zorvex $file" ;;
    feh) # scaled down to the window, as the others show it; in a folder, with the folder listed
        if [[ $case == huge-dir ]]; then echo "feh -. --start-at $file $work/huge"; else echo "feh -. $file"; fi ;;
    qimgv) echo "qimgv $file" ;; # reads the file's folder itself
    qtfloor) # a bare Qt label with the picture (still pictures only): the floor of a Qt viewer
        [[ $case == *-jpg || $case == big-png ]] || return 1
        echo "$floor $file" ;;
    nsxiv) # -a plays an animation, as the others do
        [[ $case == huge-dir ]] && return 1
        if [[ $case == anim-* ]]; then echo "nsxiv -a $file"; else echo "nsxiv $file"; fi ;;
    esac
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }

cases=${LAUNCH_CASES:-big-jpg small-jpg big-png huge-dir anim-gif anim-pair anim-long}
# The viewers take turns launch by launch, so that a change in the machine's load falls on all,
# in a new order each round: the first launch of a round tends to be quicker.
declare -A ms kb times peaks
for case in $cases; do
    for _ in $(seq "$runs"); do
        for viewer in $(printf '%s\n' $viewers | shuf); do
            [[ $viewer == zorvex || $viewer == before || $viewer == qtfloor ]] || command -v "$viewer" >/dev/null || continue
            cmd=$(command_for "$viewer" "$case") || continue
            rm -rf "$work"/zorvex/Zorvex.ini "$work"/before/Zorvex.ini "$work/config" "$work/cache"
            if out=$("$probe" "$display" "$marker" 15000 $cmd 2>/dev/null); then
                times[$viewer,$case]+="${out% *} " peaks[$viewer,$case]+="${out#* } "
            fi
        done
    done
    for viewer in $viewers; do
        [[ -n ${times[$viewer,$case]:-} ]] || continue
        ms[$viewer,$case]=$(printf '%s\n' ${times[$viewer,$case]} | median)
        kb[$viewer,$case]=$(printf '%s\n' ${peaks[$viewer,$case]} | median)
    done
done

if [[ -n ${LAUNCH_TRACE:-} ]]; then
    # Each step's median over RUNS launches, counted from the fork, for the before build (when
    # given) and this one, launch by launch in turn; each window is ended a second after its
    # picture showed.
    traced="${ZORVEX_BEFORE:+before }zorvex"
    for case in $cases; do
        echo "== Zorvex start-up steps, $case (ms since the process began, page faults so far): $traced"
        for _ in $(seq "$runs"); do
            for viewer in $(printf '%s\n' $traced | shuf); do
                rm -f "$work/$viewer/Zorvex.ini"
                cmd=$(command_for "$viewer" "$case")
                ZORVEX_TRACE_LAUNCH=1 LAUNCH_PROBE_LINGER_MS=1000 "$probe" "$display" "$marker" 15000 $cmd 2>&1 \
                    >/dev/null | grep '^launch:' | sed "s/^launch:/$viewer/" || true
            done
        done | awk -v traced="$traced" '
            {who = $1; ms = $2; pf = $3; $1 = $2 = $3 = ""; step = substr($0, 4)
             if (!(step in seen)) {seen[step] = 1; order[++k] = step}
             i = ++n[who, step]; v[who, step, i] = ms; f[who, step, i] = pf}
            function median(arr, who, s, fmt,   m, a, b, t, x) {
                m = n[who, s]; if (!m) return "-"
                for (a = 1; a <= m; ++a) x[a] = arr[who, s, a]
                for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b)
                    if (x[b] < x[a]) {t = x[a]; x[a] = x[b]; x[b] = t}
                return sprintf(fmt, x[int((m + 1) / 2)])}
            END {w = split(traced, names, " ")
                 for (i = 1; i <= k; ++i) {s = order[i]; line = ""
                     for (j = 1; j <= w; ++j)
                         line = line sprintf("%8s %6s", median(v, names[j], s, "%.1f"), median(f, names[j], s, "%d"))
                     printf "%s  %s\n", line, s}}'
    done
fi

djpeg_ms=$( for _ in $(seq "$runs"); do
    s=$(date +%s%N); djpeg -scale 1/4 "$work/big.jpg" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
done | median )

printf '%-10s' case; for v in $viewers; do printf '%16s' "$v ms/MB"; done; printf '   ratios\n'
for case in $cases; do
    printf '%-10s' "$case"
    for v in $viewers; do
        t=${ms[$v,$case]:--} m=${kb[$v,$case]:--}
        [[ $m != - ]] && m=$((m / 1024))
        printf '%16s' "$t/$m"
    done
    z=${ms[zorvex,$case]:--}
    for v in $viewers; do
        [[ $v == zorvex ]] && continue
        o=${ms[$v,$case]:--}
        [[ $z != - && $o != - && $o != 0 ]] && printf '   %s %.2fx' "$v" "$(echo "$z / $o" | bc -l)"
    done
    printf '\n'
done
echo "djpeg -scale 1/4 big.jpg: $djpeg_ms ms (runs: $runs, display $display 1600x1200, session bus: $([[ -n $bus_pid ]] && echo yes || echo no))"
