// zorvex-cli info FILE: what the probe says of a file, one fact a line.
#include "imaging/Crde96.h"
#include "tools/zorvex-cli/Commands.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

int info(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: zorvex-cli info FILE\n\n"
                    "Prints what the codec's probe finds in FILE (by content, not by extension):\n"
                    "kind, format, width, height, bits, colors, description and pages.\n"
                    "Exit status 1, with the reason on standard error, when the probe fails.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvex-cli info FILE\n");
        return 2;
    }
    imaging::InitCodec(QStringLiteral("zorvex-cli"));
    const QString path = QString::fromLocal8Bit(argv[1]);
    imaging::TImageInfo facts;
    if (!imaging::QueryImageInfo(path, facts)) {
        // The loader's probe gives no text of its own; ask the codec why.
        codec::FileInfo raw;
        const codec::Status s = codec::fileinfo(argv[1], raw);
        const QFileInfo file(path);
        const QString why = file.isFile() && file.size() == 0 ? QStringLiteral("The file is empty")
            : s != codec::kOk                                 ? imaging::CodecErrorText(s)
                                                              : QStringLiteral("The file cannot be probed");
        std::fprintf(stderr, "zorvex-cli: %s: %s\n", argv[1], qPrintable(why));
        return 1;
    }
    std::printf("kind: %d\nformat: %s\nwidth: %d\nheight: %d\nbits: %d\ncolors: %d\ndescription: %s\npages: %d\n",
                int(facts.Kind), qPrintable(facts.FormatName), facts.Width, facts.Height, facts.Bits,
                facts.Colors, qPrintable(facts.Description), facts.PageCount);
    return 0;
}

cli::Register reg("info", "what the probe finds in a picture file", info);

} // namespace
