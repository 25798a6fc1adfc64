# Sourced by the decode benchmarks: links codecfmt_decode.cpp against a built libzcodec.a with
# every library the codec calls. Usage: link_decode LIB OUT
link_decode() {
    g++ -std=c++20 -O2 -I"$root" "$here/codecfmt_decode.cpp" "$1" -ljpeg -lpng -lz -ltiff -lgif \
        $(pkg-config --libs libwebp libwebpdemux libavif libheif libjxl libjxl_threads lcms2) -ldl -lpthread -o "$2"
}
