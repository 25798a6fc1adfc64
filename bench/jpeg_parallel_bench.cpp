// Timing helper for jpeg_parallel.sh: a JPEG decoded at M/8 through the codec library, on its
// multi-threaded path and with that path switched off (libjpeg alone, as the reader did before);
// or one decode written as PPM.
#include "codec/Codec.h"
#include "codec/JpegParallel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <jpeglib.h>

using namespace codec;

namespace {

double now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds of CPU time of the whole process, every thread.
double cpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Size {
    int w = 0, h = 0;
};

// The image's size from its header.
Size sizeOf(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return {};
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    const Size size{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return size;
}

// Ours, with a box that makes the reader choose scale/8.
Status ours(const char* path, int scale, Bitmap& bmp)
{
    const Size full = sizeOf(path);
    ReadContext ctx;
    ctx.fitWidth = (full.w * scale + 7) / 8;
    ctx.fitHeight = (full.h * scale + 7) / 8;
    ctx.colourManaged = false;
    return readjpgfile(path, 0, false, bmp, &ctx);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && !std::strcmp(argv[1], "decode")) {
        // decode FILE M OUT.ppm: ours at M/8
        Bitmap bmp;
        if (const Status s = ours(argv[2], std::atoi(argv[3]), bmp); s != kOk) {
            std::fprintf(stderr, "%s: %s\n", argv[2], StatusText(s));
            return 1;
        }
        std::FILE* out = std::fopen(argv[4], "wb");
        if (!out)
            return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", bmp.width, bmp.height);
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) {
                const unsigned char* p = bmp.row(y) + (bmp.bits == 8 ? x : 3 * x);
                const unsigned char rgb[3] = {p[0], bmp.bits == 8 ? p[0] : p[1], bmp.bits == 8 ? p[0] : p[2]};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fprintf(stderr, "parallel decodes: %llu\n",
                     static_cast<unsigned long long>(detail::ParallelJpeg::completed()));
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (argc == 5 && !std::strcmp(argv[1], "time")) {
        // time FILE M RUNS: median milliseconds of the reader with and without its parallel path,
        // interleaved, how many decodes took the parallel path, then the CPU milliseconds of each
        const int scale = std::atoi(argv[3]), runs = std::max(1, std::atoi(argv[4]));
        std::vector<double> parallel, single, parallelCpu, singleCpu;
        const std::uint64_t before = detail::ParallelJpeg::completed();
        for (int i = 0; i < runs; ++i) {
            for (const bool on : {true, false}) {
                detail::ParallelJpeg::setEnabled(on);
                Bitmap bmp;
                const double t = now(), c = cpu();
                if (ours(argv[2], scale, bmp) != kOk)
                    return 1;
                (on ? parallel : single).push_back(now() - t);
                (on ? parallelCpu : singleCpu).push_back(cpu() - c);
            }
        }
        std::printf("%.1f %.1f %llu %.1f %.1f\n", median(parallel), median(single),
                    static_cast<unsigned long long>(detail::ParallelJpeg::completed() - before), median(parallelCpu),
                    median(singleCpu));
        return 0;
    }
    std::fprintf(stderr, "usage: jpeg_parallel_bench decode FILE M OUT.ppm | time FILE M RUNS\n");
    return 2;
}
