// Copies a 256 MB file with TFileOperation in a real window, slowed down, so that its progress
// window can be seen (and Cancel tried); then asks about the taken name by copying it again.
#include "browser/FileOp.h"
#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvex"));
    widgets::SetDialogTexts(
        {"OK", "Cancel", "Warning", "Error", "Information", "Confirm", "&Yes", "&No", "OK", "Cancel"});
    QTemporaryDir from, to;
    QFile big(from.filePath(QStringLiteral("holiday.tif")));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(256 << 20))
        return 1;
    big.close();
    browser::TFileOperation fo(nullptr);
    fo.setOperation(browser::TFileOp::foCopy);
    fo.setProgressTitle(QStringLiteral("Copying"));
    fo.setFilesFrom({big.fileName()});
    fo.setFilesTo({to.path()});
    fo.OnProgress = [](std::int64_t, std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    for (int i = 0; i < 2; ++i)
        if (!fo.Execute() || fo.OperationAborted())
            break;
    return 0;
}
