// zorvex-cli list: the rows the file list shows for a folder, in its order, with its texts.
#include "tools/zorvex-cli/Commands.h"

#include "browser/FileListModel.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

void usage(FILE* out)
{
    std::fprintf(out, "usage: zorvex-cli list FOLDER [--mask TEXT] [--sort name|size|type|date] [--invert] "
                      "[--hidden]\n"
                      "Prints one row a line: name, size, type and modified, separated by tabs.\n");
}

int run(int argc, char** argv)
{
    QString folder, mask = QStringLiteral("*.*");
    browser::TqColumn column = browser::clName;
    bool invert = false, hidden = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--mask") && i + 1 < argc) {
            mask = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(a, "--sort") && i + 1 < argc) {
            const char* s = argv[++i];
            const char* names[] = {"name", "size", "type", "date"};
            int c = 0;
            while (c < 4 && std::strcmp(s, names[c]))
                ++c;
            if (c == 4) {
                std::fprintf(stderr, "zorvex-cli list: unknown sort column '%s'\n", s);
                return 2;
            }
            column = static_cast<browser::TqColumn>(c);
        } else if (!std::strcmp(a, "--invert")) {
            invert = true;
        } else if (!std::strcmp(a, "--hidden")) {
            hidden = true;
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "zorvex-cli list: unknown option '%s'\n", a);
            usage(stderr);
            return 2;
        } else if (folder.isEmpty()) {
            folder = QString::fromLocal8Bit(a);
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (folder.isEmpty()) {
        usage(stderr);
        return 2;
    }
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        std::fprintf(stderr, "zorvex-cli list: '%s' is not accessible\n", folder.toLocal8Bit().constData());
        return 1;
    }

    browser::TqFileListModel list;
    list.setDirWatchEnable(false);
    list.setYieldDuringRead(false);
    list.setSortColumn(column);
    list.setInvertSort(invert);
    // The viewer's "show hidden and system files" option.
    if (hidden)
        list.setFileTypes(list.FileTypes() | browser::FileTypeBit(browser::ftHidden) |
                          browser::FileTypeBit(browser::ftSystem));
    list.setMask(mask);
    list.setDirectory(info.absoluteFilePath());

    QByteArray out;
    for (int r = 0; r < list.ItemCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            if (c)
                out += '\t';
            out += list.data(list.index(r, c), Qt::DisplayRole).toString().toUtf8();
        }
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
            out.clear();
        }
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli::Register reg("list", "list a folder as the file list shows it", run);

} // namespace
