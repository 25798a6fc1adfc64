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
#include "platform/FileNames.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace app {

using imaging::TImageFileInfo;

namespace {

// The state of the input event that moved the selection (a click, a key).
bool ctrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }

bool shiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

// A load shows its progress bar once it has taken this long, and the bar moves this often.
constexpr int kProgressDelayMs = 300;
constexpr int kProgressTickMs = 50;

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

void TMainForm::buildLoader()
{
    Loader = new imaging::TReadWorker(this);
    FullPixels = new imaging::TFullPixelReads(
        {ImgPanel, Loader, [this] { return FileInfo; }, [this] { return loadPending(); }}, this);
    FullPixels->setObjectName(QStringLiteral("FullPixelReads"));
    connect(FullPixels, &imaging::TFullPixelReads::ReadingChanged, this, [this](bool reading) {
        if (reading)
            loadClock_.start();
        UpdateLoadFeedback();
    });
    ProgressTimer = new QTimer(this);
    ProgressTimer->setInterval(kProgressTickMs);
    connect(ProgressTimer, &QTimer::timeout, this, &TMainForm::UpdateLoadFeedback);
}

bool TMainForm::OpenImage(const QString& requested)
{
    // A copy: callers pass FileInfo.FileName itself (the page commands), which the load clears.
    const QString path = requested;
    CancelLoads(); // this one is newer than any still running
    const bool keep = KeepPageNumber;
    if (!keep)
        ImgPanel->SetTIFFPageNumber(0);
    emit ImageOpened(path);
    Zoom->BeginPicture();
    return FinishOpen(path, keep, OpenImageFast(*ImgPanel, DecodeAhead, path, FileInfo));
}

void TMainForm::RequestImage(const QString& requested, std::function<void(bool)> then)
{
    const QString path = requested;
    const bool keep = KeepPageNumber;
    if (!keep)
        ImgPanel->SetTIFFPageNumber(0);
    emit ImageOpened(path);
    if (!NamesAFile(path)) {
        // Nothing to load, and the record stays as it was; what was still loading is older.
        CancelLoads();
        FinishOpen(path, keep, false);
        UpdateLoadFeedback();
        if (then)
            then(false);
        return;
    }
    TLoadJob job = MakeLoadJob(*ImgPanel, DecodeAhead, path);
    if (job.ahead.ready()) {
        // Decoded already: shown at once, in the same step as the key or click that asked.
        if (std::optional<TDecoded> decoded = job.ahead.get()) {
            CancelLoads();
            TLoadOutcome outcome;
            outcome.job = std::move(job);
            outcome.decoded = true;
            outcome.bitmap = std::move(*decoded);
            Zoom->BeginPicture();
            FinishOpen(path, keep, ShowLoadOutcome(*ImgPanel, std::move(outcome), FileInfo));
            UpdateLoadFeedback();
            if (then)
                then(true);
            return;
        }
        job.ahead = {}; // failed or rewritten since: read what is there now
    }
    const std::uint64_t id = ++lastLoadId_;
    // The decode ahead keeps its own counter: its rows are the ones to show, and a cancel stops it.
    std::shared_ptr<codec::ReadProgress> progress = job.ahead.progress;
    auto asked = std::make_shared<TLoadJob>(std::move(job));
    auto outcome = std::make_shared<TLoadOutcome>();
    Loader->start([asked, outcome](codec::ReadProgress& p) { *outcome = RunLoadJob(std::move(*asked), p); },
                  [this, id, asked, outcome](bool cancelled) {
                      if (cancelled && outcome->job.path.isEmpty())
                          outcome->job = std::move(*asked); // replaced while waiting: never read
                      outcome->cancelled = outcome->cancelled || cancelled;
                      LoadFinished(id, outcome);
                  },
                  std::move(progress));
    newestLoad_ = id;
    pendingOpens_[id] = TPendingOpen{path, keep, QFileInfo(path).size() > imaging::kBusyCursorBytes, std::move(then)};
    loadClock_.start();
    UpdateLoadFeedback();
}

void TMainForm::LoadFinished(std::uint64_t id, std::shared_ptr<TLoadOutcome> outcome)
{
    const auto it = pendingOpens_.find(id);
    if (it == pendingOpens_.end())
        return;
    TPendingOpen open = std::move(it->second);
    pendingOpens_.erase(it);
    bool ok = false;
    // Only the newest request is ever shown; an older one that got this far is dropped.
    if (id == newestLoad_ && !outcome->cancelled) {
        newestLoad_ = 0;
        Zoom->BeginPicture();
        ok = FinishOpen(open.path, open.keepPage, ShowLoadOutcome(*ImgPanel, std::move(*outcome), FileInfo));
    }
    UpdateLoadFeedback();
    emit LoadEnded(id, outcome);
    if (open.then)
        open.then(ok);
    if (fullScreenWait_ == FullScreenWait::Load && !loadPending())
        EnterFullScreenWhenFull(); // the picture asked for is in
}

bool TMainForm::FinishOpen(const QString& path, bool keepPage, bool shown)
{
    if (shown) {
        // Another page of the same file keeps the view as it is.
        Zoom->EndPicture(flag(Setting::KeepZoom) || keepPage);
        SelectShownFile();
    }
    if (!keepPage)
        ImgPanel->SetTIFFPageNumber(0);
    UpdateAll();
    if (shown)
        DecodeNextAhead();
    emit ImageShown(path, shown);
    return shown;
}

void TMainForm::FinishPendingLoad()
{
    if (!loadPending())
        return;
    // Serves paint and timers, not input: nothing may start another load meanwhile.
    QEventLoop loop;
    const auto done = connect(this, &TMainForm::LoadEnded, &loop, [this, &loop] {
        if (!loadPending())
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(done);
}

void TMainForm::CancelLoads()
{
    Loader->cancelAll();
    newestLoad_ = 0; // what still arrives is dropped, its caller told false
}

void TMainForm::UpdateLoadFeedback()
{
    // The busy cursor follows the newest request: a small file after a large one shows none. A
    // read of the full pixels that a command waits for counts as a load of its file.
    const auto newest = pendingOpens_.find(newestLoad_);
    const bool loading = newest != pendingOpens_.end();
    const bool reading = !loading && FullPixels->Reading();
    const bool cursor =
        loading ? newest->second.large : reading && FullPixels->ReadingBytes() > imaging::kBusyCursorBytes;
    if (cursor != loadCursor_ && qApp) {
        if (cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        loadCursor_ = cursor;
    }
    if (!loading && !reading) {
        ProgressTimer->stop();
        StatusBar->hideProgress();
        return;
    }
    if (!ProgressTimer->isActive())
        ProgressTimer->start();
    // A load that is done in a blink shows no bar at all.
    if (loadClock_.elapsed() < kProgressDelayMs)
        return;
    const auto [done, total] = Loader->progress();
    StatusBar->showProgress(done, total);
}

void TMainForm::DecodeNextAhead()
{
    // The likely next request is the row beyond the shown one in the direction the user is
    // going: after the shown one (Next, the list order slide show), before it after a step back.
    // Rows of another folder say nothing of the direction: its first file is no step back.
    const int row = FileList->ItemIndex();
    const QString folder = Directory();
    const bool back = lastOpenedRow_ >= 0 && folder == lastOpenedFolder_ && row >= 0 && row < lastOpenedRow_;
    lastOpenedRow_ = row;
    lastOpenedFolder_ = folder;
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

bool TMainForm::DecodeAheadDone(const QString& path) const { return DecodeAheadHolds(path) && DecodeAhead.ready(); }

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
        RequestImage(path);
}

void TMainForm::FileListClick()
{
    const QString path = SelectedFilePath();
    // The click's own selection change may have asked for the file already.
    const auto newest = pendingOpens_.find(newestLoad_);
    if (newest != pendingOpens_.end() && newest->second.path == path)
        return;
    if (!path.isEmpty() && !ctrlHeld() && path != FileInfo.FileName)
        RequestImage(path);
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
            // A file that does not load says so in the status bar; its folder is shown anyway,
            // unless a newer request overtook the load (the record then holds another file).
            RequestImage(path, [this, path](bool) {
                if (FileInfo.FileName != path)
                    return;
                SetDirectory(FileFolder(path));
                SelectShownFile();
            });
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
    // An animated WebP or JPEG XL states its facts as its still pictures do ("lossy, 12 frames").
    if (pic.bitmap() || (pic.graphic() && pic.graphic()->kind() == imaging::GraphicKind::Animation)) {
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

    const imaging::AnimationSource* anim = ImgPanel->AnimationPicture();
    int count = 0;
    int current = 0;
    const bool animKind =
        FileInfo.Kind == imaging::ikGif || FileInfo.Kind == imaging::ikWebp || FileInfo.Kind == imaging::ikJxl;
    if (animKind && anim && anim->frameCount() > 1 && !flag(Setting::AnimateGIFs)) {
        count = anim->frameCount();
        current = std::max(0, anim->currentFrame());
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
    // A reduced decode stands in for the picture on screen only; the copy gets every pixel, of
    // the picture asked for (the window goes on while they are read; another may come meanwhile).
    FullPixels->WhenFull([this](imaging::TFullPixelReads::Outcome outcome) {
        using Outcome = imaging::TFullPixelReads::Outcome;
        const imaging::BitmapGraphic* bmp = ImgPanel->Picture().bitmap();
        if (outcome == Outcome::Unread && bmp && !codec::needsRegionReads(bmp->width(), bmp->height()))
            showStatusFailure(FullPixelsUnreadText()); // a shrunk copy would pass for the picture
        else if (outcome != Outcome::Dropped)
            CopyShownToClipboard();
    });
}

QString TMainForm::FullPixelsUnreadText() const
{
    return tr("Cannot read %1 again at full size")
        .arg(platform::FileNameForDisplay(QFileInfo(FileInfo.FileName).fileName()));
}

void TMainForm::CopyShownToClipboard()
{
    if (!ImgPanel->Picture().graphic())
        return;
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
