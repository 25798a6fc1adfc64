// Reads and sorts one folder into the file list's model, several times, and prints the best time
// and the memory the rows hold. bench/browser_list.sh runs it beside `ls -l`.
#include "browser/FileListModel.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

static std::size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_bench FOLDER [RUNS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e9;
    std::size_t perRow = 0;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        {
            browser::TqFileListModel list;
            list.setDirWatchEnable(false);
            list.setYieldDuringRead(false);
            list.setDirectory(folder);
            const double ms = t.nsecsElapsed() / 1e6;
            best = ms < best ? ms : best;
            rows = list.ItemCount();
            if (rows)
                perRow = (heapInUse() - before) / static_cast<std::size_t>(rows);
        }
    }
    std::printf("rows %d\nread_sort_ms %.1f\nbytes_per_row %zu\n", rows, best, perRow);
    return 0;
}
