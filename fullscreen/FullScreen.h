#pragma once
// The frameless full-screen window: one picture at a time over one folder, with its own
// stepping, slide show and view modes. The main window runs it through RunFullScreen.
#include "fullscreen/DragScroll.h"
#include "fullscreen/FullScreenList.h"
#include "imaging/CrPanel.h"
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
    void ShowCurrent();
    void NextItemClick();
    void PrevItemClick();
    void SlideTimerTimer();
    // A shell open request while this window is active.
    void OpenRequest(const QStringList& commands);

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
    TDragScroll drag_;
    imaging::TPanelZoom zoom_;
};

// Sets the window up from in, runs it modally (shown full screen unless the caller only
// tests it, see showWindow) and reports where the user ended.
FullScreenOut RunFullScreen(const FullScreenIn& in, QWidget* parent = nullptr);
// Prepares a window exactly as RunFullScreen does, without running it (tests drive it).
void SetUpFullScreen(TFullScreenForm& form, const FullScreenIn& in);
FullScreenOut ResultOf(const TFullScreenForm& form);

} // namespace fullscreen
