#!/usr/bin/env bash
# A 200-frame 800x600 GIF: time until its first frame is on screen, peak memory and stepping
# back, then the CPU share of one core while it plays at 40 ms (25 fps) and 100 ms per frame,
# opaque, with transparency (each frame erased) and layered (each frame over the ones before),
# in a real X window when xvfb-run is there, else on the offscreen platform; then stepping back
# through a 1,900-frame layered animation, where every step starts from a checkpoint.
# With a second build (an older checkout) both run in the same session, each figure beside the
# other with their ratio. bench/gif_play_viewers.sh sets the same file beside qimgv and nsxiv.
#   bench/gif_play.sh [build [older-build]]
set -eu
build=${1:-build}
older=${2:-}
exe="$build/bench/gif_play_bench"
[[ -x $exe ]] || { echo "build the gif_play_bench target first"; exit 1; }
run() {
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}
file=$(mktemp --suffix=.gif)
long=$(mktemp --suffix=.gif)
trap 'rm -f "$file" "$long"' EXIT
"$exe" write "$file" 4
"$exe" write "$long" 4 1900 layered

# Runs one case with each build; with two, prints the figures that matter side by side.
both() {
    local new old
    new=$(run "$exe" "$@" 2>/dev/null)
    echo "$new"
    [[ -n $older ]] || return 0
    old=$(run "$older/bench/gif_play_bench" "$@" 2>/dev/null)
    compare "$new" "$old"
}
# Pairs numbers of the lines "CPU ... = X%", "slowest step X ms, mean Y ms", "after a pass".
compare() {
    local pick='s/.*= \([0-9.]*\)% of one core.*/cpu \1/p; s/.*slowest step \([0-9]*\) ms, mean \([0-9.]*\) ms.*/step \1 \2/p; s/.*, \([0-9]*\) MB after a pass.*/mem \1/p'
    paste <(sed -n "$pick" <<<"$1") <(sed -n "$pick" <<<"$2") | while read -r k a b c d e f; do
        case $k in
            cpu) printf '  older build: %s%% of one core; now/older %.2f\n' "$c" "$(bc -l <<<"$a / $c")" ;;
            step) printf '  older build: slowest step %s ms, mean %s ms; now/older %.2f (slowest)\n' "$d" "$e" \
                      "$(bc -l <<<"$a / ($d + 0.0001)")" ;;
            mem) printf '  older build: %s MB after a pass; now/older %.2f\n' "$c" "$(bc -l <<<"$a / $c")" ;;
        esac
    done
}

both first "$file"
for mode in opaque transparent layered; do
    for delay in 4 10; do
        if [[ $mode == layered ]]; then
            run "$exe" 5 "$delay" "$mode" 2>/dev/null # builds before this bench cannot write these
        else
            both 5 "$delay" "$mode"
        fi
    done
done
both first "$long"
