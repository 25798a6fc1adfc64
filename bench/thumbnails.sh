#!/usr/bin/env bash
# Thumbnails of a folder of COUNT (1000) 4000x3000 JPEGs (made once with ImageMagick: 16 plasma
# pictures, copied), from a cold cache, on all cores: Zorvex's loader (both cache sizes, 128 and
# 256, written by the desktop's rules) against gdk-pixbuf-thumbnailer -s 128 and, when installed,
# vipsthumbnail -s 128 over the same files with as many processes. Each tool runs ROUNDS (3)
# times, alternating, since the machine's load moves; best wall time and its CPU time are shown.
# Then the thumbnail view scrolled top to bottom under Xvfb: warm cache (the folder just made)
# and cold (a folder of 10,000 names linked to the same pictures, nothing cached).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${COUNT:-1000}
rounds=${ROUNDS:-3}
jobs=${JOBS_ALL:-$(nproc)}
bench=$build/bench/thumbnails_bench
[[ -x $bench ]] || { echo "missing $bench (build the target thumbnails_bench)"; exit 1; }
work=${WORK:-${TMPDIR:-/tmp}/zorvex-thumbs-bench}
mkdir -p "$work/base" "$work/folder"
if [[ $(ls "$work/folder" | wc -l) -lt $count ]]; then
    for i in $(seq 0 15); do
        [[ -f $work/base/base$i.jpg ]] ||
            convert -size 4000x3000 plasma:fractal -blur 0x1 -modulate 100,120,$((i * 12)) -quality 90 "$work/base/base$i.jpg"
    done
    for n in $(seq 0 $((count - 1))); do cp "$work/base/base$((n % 16)).jpg" "$(printf "$work/folder/photo_%04d.jpg" "$n")"; done
fi
echo "folder: $work/folder, $(ls "$work/folder" | wc -l) files of $(identify -format '%wx%h' "$work/base/base0.jpg"), $jobs jobs"

# Runs "$@" and prints "wall cpu" in seconds (children included).
timed() {
    /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" >/dev/null 2>&1
    awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$work/time.txt"
}
declare -A best_wall best_cpu
record() {
    local name=$1 wall cpu
    read -r wall cpu
    if [[ -z ${best_wall[$name]:-} ]] || awk -v a="$wall" -v b="${best_wall[$name]}" 'BEGIN {exit !(a < b)}'; then
        best_wall[$name]=$wall
        best_cpu[$name]=$cpu
    fi
    echo "  $name: ${wall} s wall, ${cpu} s CPU"
}
tools=(zorvex gdk)
command -v vipsthumbnail >/dev/null && tools+=(vips)
for r in $(seq 1 "$rounds"); do
    echo "round $r"
    for t in "${tools[@]}"; do
        rm -rf "$work/out" && mkdir -p "$work/out"
        case $t in
        zorvex) record zorvex < <(timed env QT_QPA_PLATFORM=offscreen "$bench" make "$work/folder" "$work/out/thumbnails" "$jobs") ;;
        gdk) record gdk < <(timed sh -c "ls '$work/folder' | xargs -P $jobs -I{} gdk-pixbuf-thumbnailer -s 128 '$work/folder/{}' '$work/out/{}.png'") ;;
        vips) record vips < <(timed sh -c "ls '$work/folder'/*.jpg | xargs -P $jobs -n 20 vipsthumbnail -s 128 -o '$work/out/%s.png'") ;;
        esac
    done
done
rm -rf "$work/out" && mkdir -p "$work/out"
QT_QPA_PLATFORM=offscreen "$bench" make "$work/folder" "$work/out/thumbnails" "$jobs" 2>/dev/null | sed 's/^/  zorvex /' | grep -E "peak|decoded"
for t in "${tools[@]}"; do
    echo "best $t: ${best_wall[$t]} s wall, ${best_cpu[$t]} s CPU"
done
for t in "${tools[@]}"; do
    [[ $t == zorvex ]] && continue
    awk -v a="${best_wall[zorvex]}" -v b="${best_wall[$t]}" -v c="${best_cpu[zorvex]}" -v d="${best_cpu[$t]}" -v n="$t" \
        'BEGIN {printf "ratio zorvex/%s: %.2f wall, %.2f CPU\n", n, a / b, c / d}'
done

echo "scrolling, warm cache ($count rows):"
XDG_CACHE_HOME=$work/out xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" scroll "$work/folder" 40 2>/dev/null | sed 's/^/  /'
mkdir -p "$work/big"
if [[ $(ls "$work/big" | wc -l) -lt 10000 ]]; then
    files=("$work"/folder/*.jpg)
    for n in $(seq 0 9999); do ln -f "${files[$((n % ${#files[@]}))]}" "$(printf "$work/big/photo_%05d.jpg" "$n")"; done
fi
rm -rf "$work/cold"
echo "scrolling, cold cache (10000 rows, thumbnails made behind the scrolling):"
XDG_CACHE_HOME=$work/cold xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" scroll "$work/big" 40 2>/dev/null | sed 's/^/  /'
echo "  thumbnails made meanwhile: $(ls "$work/cold/thumbnails/normal" 2>/dev/null | wc -l)"
rm -rf "$work/cold" "$work/out" "$work/time.txt"
