#include "fullscreen/FullScreen.h"

#include "browser/Masks.h"
#include "imaging/Icon.h"
#include "imaging/RegionView.h"
#include "platform/DirReader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMenu>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace fullscreen {

TFullScreenForm::TFullScreenForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window), panel_(new imaging::TCrImagePanel(this)),
      random_([] { return QRandomGenerator::global()->generateDouble(); }), popup_(new QMenu(this)),
      zoom_(panel_, {[this] {
                         SetStretch(false);
                         SetFit(false);
                     },
                     [this] { SetFit(true); }})
{
    setWindowTitle(QStringLiteral("Zorvex"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    panel_->SetBorderStyle(imaging::TBorderStyle::bsNone);
    panel_->SetCenter(true);
    panel_->SetAutoScroll(true);
    panel_->HorzScrollBar().SetTracking(true);
    panel_->VertScrollBar().SetTracking(true);
    panel_->SetAnimate(true);
    panel_->setCursor(Qt::OpenHandCursor);
    panel_->setFocusPolicy(Qt::NoFocus); // keys belong to the window

    nextItem_ = addItem(tr("&Next"), {}, false);
    prevItem_ = addItem(tr("&Previous"), {}, false);
    slideShowItem_ = addItem(tr("&Slide show"), {}, true);
    randomOrderItem_ = addItem(tr("Use random &order"), {}, true);
    QAction* normal = addItem(tr("&Normal mode"), {}, false);
    popup_->addSeparator();
    stretchItem_ = addItem(tr("Stretch"), QKeySequence(Qt::CTRL | Qt::Key_E), true);
    autoSizeItem_ = addItem(tr("&Auto Size"), QKeySequence(Qt::CTRL | Qt::Key_Z), true);
    tileItem_ = addItem(tr("&Tile"), QKeySequence(Qt::CTRL | Qt::Key_T), true);
    exitSepItem_ = popup_->addSeparator();
    exitItem_ = addItem(tr("E&xit"), {}, false);

    connect(nextItem_, &QAction::triggered, this, &TFullScreenForm::NextItemClick);
    connect(prevItem_, &QAction::triggered, this, &TFullScreenForm::PrevItemClick);
    connect(slideShowItem_, &QAction::triggered, this, [this] { SetSlideShow(!slideShow_); });
    connect(randomOrderItem_, &QAction::triggered, this, [this] { SetRandomOrder(!randomOrder_); });
    connect(normal, &QAction::triggered, this, &QDialog::accept);
    connect(stretchItem_, &QAction::triggered, this, [this] { SetStretch(!panel_->Stretch()); });
    connect(autoSizeItem_, &QAction::triggered, this, [this] { SetFit(!panel_->Fit()); });
    connect(tileItem_, &QAction::triggered, this, [this] { SetTile(!panel_->Tile()); });
    connect(exitItem_, &QAction::triggered, this, &TFullScreenForm::CloseWithExit);
    connect(popup_, &QMenu::aboutToShow, this, &TFullScreenForm::FullScreenPopupMenuPopup);

    panel_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(panel_->mapToGlobal(pos)); });
    connect(panel_, &imaging::TCustomSpecImagePanel::OnDblClick, this, &QDialog::accept);
    connect(panel_, &imaging::TCustomSpecImagePanel::OnMouseDown, this, &TFullScreenForm::ImgPanelMouseDown);
    connect(panel_, &imaging::TCustomSpecImagePanel::OnMouseMove, this, &TFullScreenForm::ImgPanelMouseMove);
    connect(panel_, &imaging::TCustomSpecImagePanel::OnMouseUp, this, &TFullScreenForm::ImgPanelMouseUp);
    connect(&slideTimer_, &QTimer::timeout, this, &TFullScreenForm::SlideTimerTimer);
    // A picture too large to hold shows the full pixels of the part in view, as in the window.
    // A picture copied from the window has no record here: it is the list's current file.
    new imaging::TRegionLoader(
        panel_,
        [this] {
            return info_.FileName.isEmpty()
                       ? imaging::TRegionLoader::Source{list_.currentPath(), panel_->TIFFPageNumber()}
                       : imaging::TRegionLoader::Source{info_.FileName, info_.PageNumber};
        },
        this);
}

TFullScreenForm::~TFullScreenForm() { setBusy(false); }

QAction* TFullScreenForm::addItem(const QString& caption, const QKeySequence& shortcut, bool checkable)
{
    QAction* action = popup_->addAction(caption);
    action->setCheckable(checkable);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action); // the shortcut works while the menu is closed
    }
    return action;
}

void TFullScreenForm::SetSlideShow(bool value)
{
    if (value == slideShow_)
        return;
    slideShow_ = value;
    slideShowItem_->setChecked(value);
    paused_ = false;
    runTimer(value);
}

void TFullScreenForm::SetSlideInterval(int ms)
{
    slideTimer_.setInterval(std::max(ms, 0));
    runTimer(slideShow_);
}

void TFullScreenForm::runTimer(bool on)
{
    if (on && slideTimer_.interval() > 0)
        slideTimer_.start();
    else
        slideTimer_.stop();
}

void TFullScreenForm::SetRandomOrder(bool value)
{
    randomOrder_ = value;
    randomOrderItem_->setChecked(value);
}

void TFullScreenForm::SetStretch(bool value)
{
    panel_->SetStretch(value);
    stretchItem_->setChecked(value);
}

void TFullScreenForm::SetFit(bool value)
{
    panel_->SetFit(value);
    autoSizeItem_->setChecked(value);
}

void TFullScreenForm::SetTile(bool value)
{
    panel_->SetTile(value);
    tileItem_->setChecked(value);
}

void TFullScreenForm::SetExitVisible(bool value)
{
    exitItem_->setVisible(value);
    exitSepItem_->setVisible(value);
}

void TFullScreenForm::ShowCurrent()
{
    const QString path = list_.currentPath();
    const std::uint64_t id = ++showId_;
    loading_ = true;
    // Asked with the name's own bytes: a name that is no UTF-8 still reaches the codec readers.
    if (path.isEmpty() || imaging::IsIconLibrary(path) || !platform::PathAttributes(path)) {
        reads_.cancelAll();
        setBusy(false);
        zoom_.BeginPicture();
        panel_->Picture().clear();
        zoom_.EndPicture(keepZoom_);
        shown();
        return;
    }
    setBusy(QFileInfo(path).size() > imaging::kBusyCursorBytes);
    struct Read {
        imaging::TLoadedPicture loaded;
        imaging::TResult result;
    };
    auto read = std::make_shared<Read>();
    // The options are read here, on the window's thread; the read itself runs on the worker.
    imaging::TLoadOptions options = panel_->LoadOptions();
    reads_.start(
        [read, path, options](codec::ReadProgress& progress) mutable {
            options.Progress = &progress;
            try {
                read->result = imaging::LoadPicture(path, options, read->loaded);
            } catch (const std::bad_alloc&) {
                read->result = imaging::TResult::Failure(QStringLiteral("Not enough memory"));
            }
        },
        [this, id, read](bool cancelled) {
            if (cancelled || id != showId_)
                return; // a newer step took over
            setBusy(false);
            zoom_.BeginPicture();
            if (!panel_->ShowLoaded(std::move(read->loaded), read->result, info_).Ok())
                panel_->Picture().clear();
            zoom_.EndPicture(keepZoom_);
            shown();
        });
}

void TFullScreenForm::shown()
{
    loading_ = false;
    if (resumeTimer_) {
        resumeTimer_ = false;
        runTimer(slideShow_);
    }
    emit PictureShown();
}

void TFullScreenForm::setBusy(bool on)
{
    if (on == busy_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    busy_ = on;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TFullScreenForm::NextItemClick()
{
    if (list_.next())
        ShowCurrent();
}

void TFullScreenForm::PrevItemClick()
{
    if (list_.prev())
        ShowCurrent();
}

void TFullScreenForm::SlideTimerTimer()
{
    if (paused_ || !list_.slideStep(randomOrder_, random_))
        return;
    // Loading time does not count in the interval: the timer runs again once the picture is in.
    resumeTimer_ = resumeTimer_ || slideTimer_.isActive();
    slideTimer_.stop();
    ShowCurrent();
}

void TFullScreenForm::OpenRequest(const QStringList& commands)
{
    const auto lister = [](const QString& folder, const QString& mask, int types) {
        QStringList names;
        browser::ListFolderFiles(folder, mask, false, static_cast<browser::TqFileTypes>(types), names);
        return names;
    };
    if (list_.openRequest(commands, lister))
        ShowCurrent();
}

void TFullScreenForm::keyPressEvent(QKeyEvent* event)
{
    // "+", "-", "1", "0" and Ctrl+0, as on the main window's picture.
    if (zoom_.KeyDown(event))
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (exitItem_->isVisible())
            CloseWithExit();
        else
            accept();
        return;
    case Qt::Key_Space:
        if (slideShow_)
            paused_ = !paused_;
        return;
    case Qt::Key_Up: PrevItemClick(); return;
    case Qt::Key_Down: NextItemClick(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TFullScreenForm::ImgPanelMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos)
{
    drag_.Press(*panel_, pos);
}

void TFullScreenForm::ImgPanelMouseMove(Qt::KeyboardModifiers, QPoint pos) { drag_.Move(*panel_, pos); }

void TFullScreenForm::ImgPanelMouseUp() { drag_.Release(*panel_); }

void TFullScreenForm::FullScreenPopupMenuPopup()
{
    prevItem_->setEnabled(list_.canPrev());
    nextItem_->setEnabled(list_.canNext());
}

void TFullScreenForm::CloseWithExit()
{
    exitChosen_ = true;
    accept();
}

void SetUpFullScreen(TFullScreenForm& form, const FullScreenIn& in)
{
    FullScreenList& list = form.List();
    list.setFolder(in.folder);
    list.setMask(in.mask, in.fileTypes);
    list.setFiles(in.files);
    list.setIndex(in.index);

    form.ImgPanel()->SetColor(in.background);
    form.SetStretch(in.stretch);
    form.SetFit(in.fit);
    form.SetTile(in.tile);

    // Icons, metafiles and cursors are drawn for this window's size and colour: read them again.
    // Anything else is copied, so the main window's TIFF page and GIF frame carry over.
    const QString suffix = QFileInfo(list.currentPath()).suffix().toLower();
    static const QStringList reread{"ico", "wmf", "emf", "cur", "ani"};
    if (reread.contains(suffix))
        form.ShowCurrent();
    else if (in.mainPanel)
        form.ImgPanel()->SetPicture(in.mainPanel->Picture());

    form.SetSlideInterval(in.slideInterval);
    form.SetSlideShow(in.slideShow);
    form.SetRandomOrder(in.randomOrder);
    form.SetExitVisible(in.exitAllowed);
    form.SetKeepZoom(in.keepZoom);
}

FullScreenOut ResultOf(const TFullScreenForm& form)
{
    auto& self = const_cast<TFullScreenForm&>(form);
    FullScreenOut out;
    out.folder = self.List().folder();
    out.index = self.List().index();
    out.path = self.List().currentPath();
    out.stretch = self.ImgPanel()->Stretch();
    out.fit = self.ImgPanel()->Fit();
    out.tile = self.ImgPanel()->Tile();
    out.exitChosen = form.ExitChosen();
    return out;
}

FullScreenOut RunFullScreen(const FullScreenIn& in, QWidget* parent)
{
    TFullScreenForm form(parent);
    SetUpFullScreen(form, in);
    // The screen's geometry first: without a window manager to act on the full-screen state,
    // X11 would keep the window at its first, tiny size and never map it.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        form.setGeometry(screen->geometry());
    form.setWindowState(Qt::WindowFullScreen);
    form.exec();
    return ResultOf(form);
}

} // namespace fullscreen
