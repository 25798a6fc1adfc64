// Moves one file with the program's file operations and prints the seconds it took; driven by
// file_move.sh, which times mv on the same files.
#include "platform/FileOps.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_move_bench SOURCE TARGET\n");
        return 2;
    }
    platform::FileOps ops;
    QElapsedTimer timer;
    timer.start();
    const platform::FileOpResult r = ops.move(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
