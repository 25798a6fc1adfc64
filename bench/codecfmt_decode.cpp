// Decodes through the codec, for timing: codecfmt_decode FORMAT FILE [BOX_W BOX_H] [--repeat N [--keep]] [--as-stored]
// FORMAT is jpeg, png, tiff, webp, avif, heif or jxl; a box asks the JPEG reader for a reduced decode that covers it.
// With --repeat the file is decoded N times in this process, each new picture replacing the last
// as in the viewer, and the mean of the repeats after the first is printed in milliseconds;
// --keep first tells malloc to keep freed large buffers, so the next picture reuses their pages.
// --as-stored turns colour management off: a tagged file's pixels are not transformed. --cpu
// also prints the CPU time of every thread per decode.
#include "codec/Codec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>

static codec::Status decode(const char* format, const char* path, const codec::ReadContext& ctx, codec::Bitmap& bmp)
{
    if (!std::strcmp(format, "jpeg"))
        return codec::readjpgfile(path, 24, false, bmp, &ctx);
    if (!std::strcmp(format, "png"))
        return codec::readpngfile(path, 24, false, bmp, &ctx);
    if (!std::strcmp(format, "tiff"))
        return codec::readtiffile(path, 24, false, 0, bmp, &ctx);
    if (!std::strcmp(format, "webp"))
        return codec::readwebpfile(path, 24, false, bmp, &ctx);
    if (!std::strcmp(format, "avif"))
        return codec::readaviffile(path, 24, false, bmp, &ctx);
    if (!std::strcmp(format, "heif"))
        return codec::readheiffile(path, 24, false, bmp, &ctx);
    if (!std::strcmp(format, "jxl"))
        return codec::readjxlfile(path, 24, false, bmp, &ctx);
    return codec::kUnknownError;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s jpeg|png|tiff|webp|avif|heif|jxl FILE [BOX_W BOX_H] [--repeat N [--keep]]\n",
                     argv[0]);
        return 2;
    }
    codec::ReadContext ctx;
    int repeat = 1;
    bool cpu = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--cpu")) {
            cpu = true;
        } else if (!std::strcmp(argv[i], "--as-stored")) {
            ctx.colourManaged = false;
        } else if (!std::strcmp(argv[i], "--keep")) {
            mallopt(M_MMAP_THRESHOLD, 512 << 20);
            mallopt(M_TRIM_THRESHOLD, 1024 << 20);
        } else if (i + 1 < argc) {
            ctx.fitWidth = std::atoi(argv[i]);
            ctx.fitHeight = std::atoi(argv[++i]);
        }
    }
    codec::Bitmap shown;
    double total = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        codec::Bitmap next;
        const codec::Status status = decode(argv[1], argv[2], ctx, next);
        if (status != codec::kOk) {
            std::fprintf(stderr, "%s\n", codec::StatusText(status));
            return 1;
        }
        shown = std::move(next);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (r > 0)
            total += ms;
    }
    if (repeat > 1 && cpu) {
        // Every thread's time, the reading and start-up included, per decode.
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        const double ms =
            (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
        std::printf("%.1f %.1f\n", total / (repeat - 1), ms / repeat);
    } else if (repeat > 1) {
        std::printf("%.1f\n", total / (repeat - 1));
    }
    return 0;
}
