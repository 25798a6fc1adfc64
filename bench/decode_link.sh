# Sourced by the decode benchmarks once they have set `here` to bench/: the tree's root, the
# build folder's codec library and the tools a benchmark needs (decode_prepare), the decode
# program linked against a library (link_decode) and the mean time of one command (mean).
root=$(cd "$here/.." && pwd)

# Sets build (BUILD_DIR, or build; relative ones in the tree) and lib, its libzcodec.a, and stops
# unless the library and every tool are there. Usage: decode_prepare BUILD_DIR TOOL...
decode_prepare() {
    build=${1:-build}
    [[ $build = /* ]] || build="$root/$build"
    lib="$build/codec/libzcodec.a"
    [[ -f $lib ]] || { echo "no $lib: build the zcodec target first" >&2; exit 1; }
    shift
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
    done
}

# Links codecfmt_decode.cpp against a built libzcodec.a with every library the codec calls.
# Usage: link_decode LIB OUT
link_decode() {
    g++ -std=c++20 -O2 -I"$root" "$here/codecfmt_decode.cpp" "$1" -ljpeg -lpng -lz -ltiff -lgif \
        $(pkg-config --libs libwebp libwebpdemux libavif libheif libjxl libjxl_threads lcms2) -ldl -lpthread -o "$2"
}

# Mean seconds of one command under hyperfine, RUNS runs (10 unless set); its report goes to
# $work. Usage: mean COMMAND
mean() {
    hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$work/t.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json"
}
