// Navigation of the main window: Previous and Next over the file list's rows, and the slide
// show, whose order and timer TSlideShow keeps.
#include "app/Main.h"

#include "app/Common.h"
#include "app/Navigation.h"
#include "app/SlideShow.h"
#include "app/Toolbar.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"

#include <QAction>
#include <QToolButton>

namespace app {

void TMainForm::PrevFile()
{
    FileList->FinishRead(); // a row still to come may be the neighbour
    const int row = PrevFileIndex(FileList->ItemIndex(), FileList->ItemCount());
    if (row < 0)
        return;
    FileList->SelectItem(row);
    FileList->EnsureVisible(row);
}

void TMainForm::NextFile()
{
    FileList->FinishRead();
    const int row = NextFileIndex(FileList->ItemIndex(), FileList->ItemCount());
    if (row < 0)
        return;
    FileList->SelectItem(row);
    FileList->EnsureVisible(row);
}

QStringList TMainForm::FileListRowNames() const
{
    // The stored names: the slide show opens them relative to the current folder.
    FileList->FinishRead(); // the show goes through the whole folder
    QStringList names;
    const int n = FileList->EntryCount();
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        if (const browser::TqFileData* d = FileList->FileData(i))
            names << d->storedName;
    return names;
}

void TMainForm::SetSlideShow(bool run) { SlideShow->SetSlideShow(run, ApplyingSettings); }

void TMainForm::SlideShowRunningChanged(bool running)
{
    Toolbar->button(ToolId::SlideShowBtn)->setChecked(running);
    const QString text = config::MessageText(running ? config::Msg::StopSlideShow : config::Msg::RunSlideShow);
    Toolbar->button(ToolId::SlideShowBtn)->setToolTip(text);
    Menus.action(MenuId::SlideShowItem)->setText(text);
    UpdateCaption();
}

bool TMainForm::SlideShowRunning() const { return SlideShow->running(); }

bool TMainForm::SlideShowPaused() const { return SlideShow->paused(); }

void TMainForm::SetSlideShowPaused(bool pause) { SlideShow->SetSlideShowPaused(pause); }

void TMainForm::BuildSlideList() { SlideShow->BuildSlideList(); }

void TMainForm::SlideTimerTimer() { SlideShow->SlideTimerTimer(); }

void TMainForm::OpenRequest(const QString& path)
{
    // A running slide show goes on; a request that shows nothing changes nothing.
    if (!FileExists(path))
        return;
    RequestImage(path, [this, path](bool ok) {
        if (ok) {
            SetDirectory(FileFolder(path));
            SelectShownFile();
        }
    });
}

} // namespace app
