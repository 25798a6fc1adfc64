#!/usr/bin/env bash
# A folder of 100,000 files on tmpfs: reading and sorting it into the file list's model against
# `ls -l` on the same folder, in the same run; also `zorvex-cli list` (read, sort, format, print)
# against `ls -l`, both printing every row. Prints times, ratios and the model's memory per row.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
count=${COUNT:-100000}
for exe in browser_bench zorvex-cli; do
    [[ -x $build/$exe ]] || { echo "missing $build/$exe (build the targets browser_bench and zorvex-cli)"; exit 1; }
done
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/zorvex-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && seq -f "IMG_%06g.jpg" 1 "$count" | xargs touch)
echo "folder: $dir ($(ls -f "$dir" | wc -l) entries incl. . and ..)"

# Best of several runs, in milliseconds.
best_ms() {
    local best=999999 t0 t1 ms
    for _ in 1 2 3 4 5; do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000000 ))
        (( ms < best )) && best=$ms
    done
    echo "$best"
}

ls_ms=$(best_ms ls -l "$dir")
cli_ms=$(best_ms "$build/zorvex-cli" list "$dir")
read -r rows model_ms bytes < <("$build/browser_bench" "$dir" 5 | awk '{v[$1]=$2} END {print v["rows"], v["read_sort_ms"], v["bytes_per_row"]}')
echo "ls -l:                     ${ls_ms} ms"
echo "model read+sort (in-proc): ${model_ms} ms for ${rows} rows"
echo "zorvex-cli list (process): ${cli_ms} ms"
awk -v a="$model_ms" -v b="$ls_ms" 'BEGIN {printf "ratio model/ls:            %.2f\n", a / b}'
awk -v a="$cli_ms" -v b="$ls_ms" 'BEGIN {printf "ratio zorvex-cli/ls:        %.2f\n", a / b}'
echo "memory per row:            ${bytes} bytes (heap held by the model's rows)"
