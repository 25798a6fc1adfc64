#!/bin/sh
# Moving a 1 GB file from this disk to another file system (a tmpfs in a private mount
# namespace; needs root) and back: the program's move beside mv, three rounds each, on the same
# files, each timed with the sync that puts it on disk.
# Usage: bench/file_move.sh BUILD-FOLDER [SIZE-MB]
set -eu
build=${1:-build}
size=${2:-1024}
bench=$(realpath "$build/bench/file_move_bench")
work=$(mktemp -d "${TMPDIR:-/var/tmp}/zorvex-move.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "${size}M" /dev/urandom > "$work/seed"
unshare -m sh -c '
    set -eu
    work=$1 bench=$2 size=$3
    mount --make-rprivate /
    mkdir "$work/other"
    mount -t tmpfs -o size=$((size * 2))m tmpfs "$work/other"
    timed() { start=$(date +%s.%N); "$@" >/dev/null; sync; end=$(date +%s.%N); echo "$end - $start" | bc; }
    for way in "disk to tmpfs" "tmpfs to disk"; do
        case $way in
            disk*) from=$work/a to=$work/other/a ;;
            *) from=$work/other/a to=$work/a ;;
        esac
        for round in 1 2 3; do
            cp "$work/seed" "$from"; sync
            mv_s=$(timed mv "$from" "$to")
            rm "$to"; cp "$work/seed" "$from"; sync
            ours_s=$(timed "$bench" "$from" "$to")
            rm "$to"
            echo "$way, round $round: mv ${mv_s}s, zorvex ${ours_s}s (${size} MB)"
        done
    done
    umount "$work/other"
' sh "$work" "$bench" "$size"
