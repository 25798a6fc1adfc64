#pragma once
// The frameless full-screen window: one picture at a time over one folder, with its own
// stepping, slide show and view modes. The main window runs it through RunFullScreen.
#include "fullscreen/DragScroll.h"
#include "fullscreen/FullScreenList.h"
#include "imaging/CrPanel.h"
#include "imaging/OffThread.h"
#include "imaging/PanelZoom.h"

#include <QDialog>
#include <QTimer>

class QAction;
class QMenu;

namespace fullscreen {

struct FullScreenIn {
    QString folder;
    QStringList files; // names without folder, in display order
    QString mask;
    int fileTypes = 0;
    int index = -1;
    const imaging::TCrImagePanel* mainPanel = nullptr; // its picture is shown without a re-read
    QColor background = Qt::black;
    bool stretch = false;
    bool fit = false;
    bool tile = false;
    int slideInterval = 3000;
    bool slideShow = false;
    bool randomOrder = false;
    bool exitAllowed = false;
    bool keepZoom = false; // the next picture keeps the zoom and the place in the picture
};

struct FullScreenOut {
    QString folder;
    int index = -1;
    QString path; // the file shown last, "" when none
    bool stretch = false;
    bool fit = false;
    bool tile = false;
    bool exitChosen = false;
};

class TFullScreenForm : public QDialog {
    Q_OBJECT
public:
    explicit TFullScreenForm(QWidget* parent = nullptr);
    ~TFullScreenForm() override;

    imaging::TCrImagePanel* ImgPanel() const { return panel_; }
    FullScreenList& List() { return list_; }
    const imaging::TImageFileInfo& Info() const { return info_; }
    QMenu* PopupMenu() const { return popup_; }

    bool SlideShow() const { return slideShow_; }
    void SetSlideShow(bool value);
    // The slide interval in ms; 0 (or less) keeps the timer from running, as in the main window,
    // rather than flipping pictures as fast as they load.
    void SetSlideInterval(int ms);
    bool Paused() const { return paused_; }
    bool RandomOrder() const { return randomOrder_; }
    void SetRandomOrder(bool value);
    void SetStretch(bool value);
    void SetFit(bool value);
    void SetTile(bool value);
    void SetExitVisible(bool value);
    void SetKeepZoom(bool value) { keepZoom_ = value; }
    imaging::TPanelZoom& Zoom() { return zoom_; }
    bool ExitChosen() const { return exitChosen_; }
    QTimer& SlideTimer() { return slideTimer_; }
    // The slide show's random source; a test sets a fixed one.
    void SetRandom(FullScreenList::Random random) { random_ = std::move(random); }

    // Shows the list's current entry (or empties the picture); never raises, never shows a message.
    // A file is read on a worker while the window goes on answering keys; the picture (and the
    // record) change when it is in, and a newer step stops the read of an older one.
    void ShowCurrent();
    bool Loading() const { return loading_; }
    void NextItemClick();
    void PrevItemClick();
    void SlideTimerTimer();
    // A shell open request while this window is active.
    void OpenRequest(const QStringList& commands);

signals:
    // The step asked for last is on screen (its picture, or an empty one).
    void PictureShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void runTimer(bool on); // starts the slide timer only with a positive interval
    QAction* addItem(const QString& caption, const QKeySequence& shortcut, bool checkable);
    void ImgPanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void ImgPanelMouseMove(Qt::KeyboardModifiers modifiers, QPoint pos);
    void ImgPanelMouseUp();
    void FullScreenPopupMenuPopup();
    void CloseWithExit();
    void setBusy(bool on);
    // The end of every show: the picture is in, the slide timer counts again.
    void shown();

    imaging::TCrImagePanel* panel_;
    imaging::TImageFileInfo info_;
    FullScreenList list_;
    QTimer slideTimer_;
    FullScreenList::Random random_;
    QMenu* popup_;
    QAction* nextItem_;
    QAction* prevItem_;
    QAction* slideShowItem_;
    QAction* randomOrderItem_;
    QAction* stretchItem_;
    QAction* autoSizeItem_;
    QAction* tileItem_;
    QAction* exitSepItem_;
    QAction* exitItem_;
    bool slideShow_ = false;
    bool paused_ = false;
    bool randomOrder_ = false;
    bool exitChosen_ = false;
    bool keepZoom_ = false;
    bool loading_ = false;
    bool busy_ = false;
    bool resumeTimer_ = false; // a slide step waits for its picture before the next interval
    std::uint64_t showId_ = 0;
    TDragScroll drag_;
    imaging::TPanelZoom zoom_;
    imaging::TReadWorker reads_; // last: gone, with its thread, before anything it shows into
};

// Sets the window up from in, runs it modally (shown full screen unless the caller only
// tests it, see showWindow) and reports where the user ended.
FullScreenOut RunFullScreen(const FullScreenIn& in, QWidget* parent = nullptr);
// Prepares a window exactly as RunFullScreen does, without running it (tests drive it).
void SetUpFullScreen(TFullScreenForm& form, const FullScreenIn& in);
FullScreenOut ResultOf(const TFullScreenForm& form);

} // namespace fullscreen
