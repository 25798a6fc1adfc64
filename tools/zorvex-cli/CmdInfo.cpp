// zorvex-cli info FILE: what the probe says of a file, one fact a line, and whether the file
// ends early, which only reading it can tell.
#include "imaging/Crde96.h"
#include "imaging/Pipeline.h"
#include "tools/zorvex-cli/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

int info(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: zorvex-cli info FILE\n\n"
                    "Prints what the codec's probe finds in FILE (by content, not by extension):\n"
                    "kind, format, width, height, bits, colors, description and pages; then reads\n"
                    "the picture as the viewer does and says whether the file is truncated.\n"
                    "Exit status 1, with the reason on standard error, when the probe refuses the\n"
                    "file or the picture cannot be read.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvex-cli info FILE\n");
        return 2;
    }
    imaging::InitCodec(QStringLiteral("zorvex-cli"));
    const QString path = QString::fromLocal8Bit(argv[1]);
    imaging::TImageInfo facts;
    QString why;
    if (!imaging::QueryImageInfo(path, facts, &why)) {
        std::fprintf(stderr, "zorvex-cli: %s: %s\n", argv[1], qPrintable(why));
        return 1;
    }
    std::printf("kind: %d\nformat: %s\nwidth: %d\nheight: %d\nbits: %d\ncolors: %d\ndescription: %s\npages: %d\n",
                int(facts.Kind), qPrintable(facts.FormatName), facts.Width, facts.Height, facts.Bits,
                facts.Colors, qPrintable(facts.Description), facts.PageCount);
    imaging::TLoadedPicture loaded;
    if (const imaging::TResult r = imaging::LoadPicture(path, imaging::TLoadOptions(), loaded); !r.Ok()) {
        std::fflush(stdout);
        std::fprintf(stderr, "zorvex-cli: %s: %s\n", argv[1], qPrintable(r.Text));
        return 1;
    }
    std::printf("truncated: %s\n", loaded.Info.Truncated ? "yes, the file is truncated" : "no");
    return 0;
}

cli::Register reg("info", "what the probe finds in a picture file", info);

} // namespace
