// The viewer controller of the main window: which file opens when, the caption, the command
// states, the status bar, the copy and close commands and the option setters.
#include "app/Main.h"

#include "app/FileCommands.h"

#include "app/Caption.h"
#include "app/Common.h"
#include "app/FastOpen.h"
#include "app/MainLayout.h"
#include "app/Navigation.h"
#include "app/SlideShow.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"
#include "imaging/CrPanel.h"
#include "codec/Region.h"
#include "imaging/BitmapGraphic.h"
#include "widgets/MessageDlg.h"
#include "imaging/GifImage.h"
#include "imaging/Icon.h"
#include "imaging/PanelZoom.h"
#include "platform/DirReader.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

namespace app {

using imaging::TImageFileInfo;

namespace {

// The state of the input event that moved the selection (a click, a key).
bool ctrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }

bool shiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

// "GIF87a" or "GIF89a" as the file's signature says; anything else is unknown.
QString GifVersionOfFile(const QString& path)
{
    QFile f;
    if (!platform::OpenForReading(f, path))
        return {};
    return QString::fromLatin1(f.read(6));
}

} // namespace

// -- opening --

bool TMainForm::OpenImage(const QString& requested)
{
    // A copy: callers pass FileInfo.FileName itself (the page commands), which the load clears.
    const QString path = requested;
    if (!KeepPageNumber)
        ImgPanel->SetTIFFPageNumber(0);
    emit ImageOpened(path);
    Zoom->BeginPicture();
    const bool ok = OpenImageFast(*ImgPanel, DecodeAhead, path, FileInfo);
    if (ok) {
        // Another page of the same file keeps the view as it is.
        Zoom->EndPicture(flag(Setting::KeepZoom) || KeepPageNumber);
        SelectShownFile();
    }
    if (!KeepPageNumber)
        ImgPanel->SetTIFFPageNumber(0);
    UpdateAll();
    if (ok)
        DecodeNextAhead();
    return ok;
}

void TMainForm::DecodeNextAhead()
{
    // The likely next request is the row beyond the shown one in the direction the user is
    // going: after the shown one (Next, the list order slide show), before it after a step back.
    const int row = FileList->ItemIndex();
    const bool back = lastOpenedRow_ >= 0 && row >= 0 && row < lastOpenedRow_;
    lastOpenedRow_ = row;
    const int ahead = back ? PrevFileIndex(row, FileList->ItemCount()) : NextFileIndex(row, FileList->ItemCount());
    if (ahead < 0)
        return;
    const QString path = FileList->model()->StoredPath(ahead);
    if (!path.isEmpty() && FileExists(path))
        DecodeAhead.request(DecodeRequestFor(*ImgPanel, path));
}

bool TMainForm::DecodeAheadHolds(const QString& path) const
{
    return DecodeAhead.holds(DecodeRequestFor(*ImgPanel, path));
}

QString TMainForm::SelectedFilePath() const
{
    const QString stored = FileList->SelectedStoredName();
    if (stored.isEmpty())
        return {};
    const QString path = platform::IncludeTrailingSlash(Directory()) + stored;
    return FileExists(path) ? path : stored;
}

void TMainForm::CloseImage()
{
    FileInfo.Clear(); // no file name, kind none
    UpdateAll();
}

void TMainForm::FileListItemIndexChange(int)
{
    const QString path = SelectedFilePath();
    if (path.isEmpty() || ctrlHeld() || SuppressOpen)
        return;
    if (shiftHeld() || !FileList->RightButtonFlag())
        OpenImage(path);
}

void TMainForm::FileListClick()
{
    const QString path = SelectedFilePath();
    if (!path.isEmpty() && !ctrlHeld() && path != FileInfo.FileName)
        OpenImage(path);
}

// -- dropped files --

namespace {

QStringList LocalPaths(const QMimeData* data)
{
    QStringList paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    return paths;
}

} // namespace

bool TMainForm::OpenDropped(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (FolderExists(path))
            return SetDirectory(path);
        if (FileExists(path)) {
            // A file that does not load says so in the status bar; its folder is shown anyway.
            OpenImage(path);
            SetDirectory(FileFolder(path));
            SelectShownFile();
            return true;
        }
    }
    return false;
}

int TMainForm::FolderRowAt(const QPoint& windowPos) const
{
    if (!DirTree->isVisible())
        return -1;
    const QPoint at = DirTree->viewport()->mapFrom(this, windowPos);
    if (!DirTree->viewport()->rect().contains(at))
        return -1;
    const QListWidgetItem* item = DirTree->itemAt(at);
    return item ? DirTree->row(item) : -1;
}

bool TMainForm::DropOnFolder(const QStringList& paths, const QString& folder, bool move)
{
    // Files go into the folder as the file commands put them there (collisions asked, the
    // list kept in step); folders and what has vanished are left alone.
    bool any = false;
    for (const QString& path : paths)
        if (FileExists(path) && FileFolder(path) != folder)
            any = FileCommands->RunFileOperation(path, move ? TFileCommand::Move : TFileCommand::Copy, folder, false,
                                                 false) ||
                  any;
    return any;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (LocalPaths(event->mimeData()).isEmpty())
        return;
    // Over a folder of the folder list the drop copies (moves with Shift); elsewhere it opens.
    if (FolderRowAt(event->position().toPoint()) >= 0) {
        event->setDropAction((event->modifiers() & Qt::ShiftModifier) ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    const int row = FolderRowAt(event->position().toPoint());
    const QString folder = row >= 0 ? DirTree->RowPath(row) : QString();
    const bool move = event->modifiers() & Qt::ShiftModifier;
    if (!folder.isEmpty()) {
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    // The drag's source waits for the drop to return: the work is done once it has.
    QMetaObject::invokeMethod(
        this,
        [this, paths, folder, move] {
            if (folder.isEmpty())
                OpenDropped(paths);
            else
                DropOnFolder(paths, folder, move);
        },
        Qt::QueuedConnection);
}

// -- keeping the window in step --

void TMainForm::UpdateAll()
{
    UpdateCaption();
    UpdateFileCommands();
    UpdateCopyCommands();
    UpdateStatusBar();
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(WindowCaption(Directory(), SlideShow->running(), SlideShow->paused()));
}

void TMainForm::UpdateFileCommands()
{
    const bool open = !FileInfo.IsEmpty();
    for (MenuId name : {MenuId::FileCopyToItem, MenuId::FileMoveToItem, MenuId::FileRenameItem, MenuId::FileDeleteItem,
                        MenuId::ConvertItem, MenuId::SetWallpaperItem, MenuId::FilePropItem, MenuId::CloseOpenFileItem})
        setCommandEnabled(name, open);
    Menus.action(MenuId::ExtractSelIconsItem)->setEnabled(false);
}

void TMainForm::UpdateCopyCommands()
{
    const bool open = !FileInfo.IsEmpty();
    Menus.action(MenuId::CopyItem)->setEnabled(open);
    Toolbar->button(ToolId::CopyBtn)->setEnabled(open);
    // Enabled always; the item stays disabled while the full-screen window is not built.
    setCommandEnabled(MenuId::FullScreenItem, true);
    Toolbar->button(ToolId::FullScreenBtn)->setEnabled(Menus.action(MenuId::FullScreenItem)->isEnabled());
}

StatusFacts TMainForm::CurrentStatusFacts() const
{
    StatusFacts f;
    f.fileName = FileInfo.FileName;
    f.loadError = FileInfo.LoadError;
    f.truncated = FileInfo.Truncated;
    f.profileBroken = FileInfo.ProfileBroken;
    f.kind = FileInfo.Kind;
    if (FileInfo.IsEmpty())
        return f;
    const imaging::PictureHolder& pic = ImgPanel->Picture();
    f.width = pic.width();
    f.height = pic.height();
    f.bits = FileInfo.Bits;
    f.formatName = FileInfo.FormatName;
    f.description = FileInfo.Description;
    f.pageCount = FileInfo.PageCount;
    f.pageNumber = FileInfo.PageNumber;
    const QSizeF zoom = ImgPanel->ShownZoom();
    f.zoomX = imaging::ZoomPercent(zoom.width());
    f.zoomY = imaging::ZoomPercent(zoom.height());
    if (pic.bitmap()) {
        f.type = PictureType::Bitmap;
    } else if (const imaging::GifImage* gif = ImgPanel->GifPicture()) {
        f.type = PictureType::Gif;
        f.gifColors = 1 << std::clamp(gif->bitsPerPixel(), 1, 8);
        f.gifVersion = GifVersionOfFile(FileInfo.FileName);
        f.transparent = gif->transparent();
        f.interlaced = gif->frameCount() > 0 && gif->frame(0).interlaced();
        f.frameCount = gif->frameCount();
        f.currentFrame = std::max(0, gif->frameIndex());
        f.animate = flag(Setting::AnimateGIFs);
    } else {
        f.type = PictureType::Other;
    }
    return f;
}

void TMainForm::UpdateStatusBar()
{
    if (FileInfo.IsEmpty())
        ImgPanel->Picture().clear();
    StatusBar->setTexts(ComposeStatus(CurrentStatusFacts()));
    // The turn and frame keys act without the pop-up menu: their items follow the picture.
    UpdateImageMenu();
}

bool TMainForm::PictureUsable() const
{
    const imaging::PictureHolder& pic = ImgPanel->Picture();
    return !FileInfo.IsEmpty() && pic.width() > 0 && pic.height() > 0 && pic.hasGraphic() && !pic.empty();
}

void TMainForm::UpdateImageMenu()
{
    const bool usable = PictureUsable();
    const bool raster = usable && ImgPanel->Picture().bitmap();
    Menus.action(MenuId::pCopyItem)->setEnabled(usable);
    setCommandEnabled(MenuId::pConvertItem, usable);
    for (MenuId turn :
         {MenuId::Rotate90Item, MenuId::Rotate270Item, MenuId::Rotate180Item, MenuId::FlipItem, MenuId::MirrorItem})
        Menus.action(turn)->setEnabled(raster);

    const imaging::GifImage* gif = ImgPanel->GifPicture();
    int count = 0;
    int current = 0;
    if (FileInfo.Kind == imaging::ikGif && gif && gif->frameCount() > 1 && !flag(Setting::AnimateGIFs)) {
        count = gif->frameCount();
        current = std::max(0, gif->frameIndex());
    } else if (FileInfo.Kind == imaging::ikTif && FileInfo.PageCount > 1) {
        count = FileInfo.PageCount;
        current = FileInfo.PageNumber;
    }
    for (MenuId item : {MenuId::FrameSep, MenuId::NextFrameItem, MenuId::PrevFrameItem})
        Menus.action(item)->setVisible(count > 0);
    Menus.action(MenuId::NextFrameItem)->setEnabled(current < count - 1);
    Menus.action(MenuId::PrevFrameItem)->setEnabled(current > 0);
}

void TMainForm::CopyToClipboard()
{
    if (!ImgPanel->Picture().graphic())
        return;
    // A reduced decode stands in for the picture on screen only; the copy gets every pixel.
    EnsureFullResolution(*ImgPanel, FileInfo);
    if (const imaging::BitmapGraphic* bmp = ImgPanel->Picture().bitmap();
        bmp && bmp->reduced() && codec::needsRegionReads(bmp->width(), bmp->height())) {
        widgets::MessageDlg(this, QStringLiteral("The picture is too large to copy: it is shown a part at a time"),
                            widgets::TMsgDlgType::mtError, widgets::mbOK);
        return;
    }
    imaging::Graphic* graphic = ImgPanel->Picture().graphic();
    if (auto* icon = dynamic_cast<imaging::IconGraphic*>(graphic)) {
        imaging::CopyIconToClipboard(*icon, palette().color(QPalette::Button));
        return;
    }
    auto* data = new QMimeData;
    if (const imaging::GifImage* gif = ImgPanel->GifPicture()) {
        // The GIF's own bytes, and its current frame for programs that take plain images.
        data->setData(QStringLiteral("image/gif"), gif->data());
        data->setImageData(imaging::ImageOfBitmap(gif->currentFrameBitmap()));
    } else if (const imaging::BitmapGraphic* bmp = ImgPanel->Picture().bitmap()) {
        data->setImageData(bmp->image().copy());
    } else {
        // A metafile, drawn at its size.
        QImage image(graphic->width(), graphic->height(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        graphic->draw(p, QRectF(image.rect()));
        p.end();
        data->setImageData(image);
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

// -- option setters --

void TMainForm::setOption(Setting s, bool value)
{
    if (!store(s, value))
        return;
    const TToggle* t = FindToggle(s);
    Q_ASSERT(t);
    if (t->item != MenuId::None)
        Menus.action(t->item)->setChecked(value);
    if (t->button != ToolId::None)
        Toolbar->button(t->button)->setChecked(value);
    if (t->effect)
        t->effect(*this, value);
}

void TMainForm::SetStretch(bool value) { setOption(Setting::StretchImage, value); }

void TMainForm::SetAutoSize(bool value) { setOption(Setting::AutoSizeImage, value); }

void TMainForm::SetTile(bool value) { setOption(Setting::TileImage, value); }

void TMainForm::SetCenter(bool value) { setOption(Setting::CenterImage, value); }

void TMainForm::SetAnimate(bool value) { setOption(Setting::AnimateGIFs, value); }

void TMainForm::SetBrowserVisible(bool value) { setOption(Setting::VisibleFileBrowser, value); }

void TMainForm::SetToolbarVisible(bool value) { setOption(Setting::VisibleToolBar, value); }

void TMainForm::SetStatusbarVisible(bool value) { setOption(Setting::VisibleStatusbar, value); }

void TMainForm::SetFlatButtons(bool value) { setOption(Setting::FlatButtons, value); }

void TMainForm::SetShowHidden(bool value) { setOption(Setting::ShowHS, value); }

void TMainForm::SetDetails(bool value) { setOption(Setting::Details, value); }

void TMainForm::SetThumbnails(bool value) { setOption(Setting::ViewStyle, value); }

void TMainForm::SetRandomOrder(bool value) { setOption(Setting::RandomOrder, value); }

void TMainForm::SetSortBy(int value)
{
    if (!store(Setting::SortBy, value))
        return;
    for (int i = 0; i < int(kSortItems.size()); ++i)
        Menus.action(kSortItems[size_t(i)])->setChecked(i == value);
    // An edited settings file may hold any number: the list then sorts by name, and the value
    // itself is kept and written back.
    const bool known = value >= browser::clName && value <= browser::clDate;
    FileList->setSortColumn(known ? static_cast<browser::TqColumn>(value) : browser::clName);
}

void TMainForm::SetMask(const QString& value)
{
    if (storeText(Setting::Exts, value))
        FileList->setMask(value);
}

} // namespace app
