#pragma once
// The folder history as the main window uses it: recording each folder change of the folder
// list, the Back and Forward buttons with their drop-down menus, and the history keys.
#include "browser/History.h"

#include <QObject>

#include <functional>

class QMenu;
class QToolButton;

namespace app {

class TFolderHistoryCommands : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<QString()> directory;               // the folder list's Directory
        std::function<bool(const QString&)> setDirectory; // moves the folder list; false on failure
        std::function<bool()> applyingSettings;
        std::function<bool()> startingUp;                 // the window's own start-up flag
        std::function<bool(const QString&)> folderExists; // FolderExists unless a test says
    };

    TFolderHistoryCommands(Host host, QObject* parent = nullptr);

    // Gives the buttons their menus and connects them.
    void attach(QToolButton* backwardBtn, QToolButton* forwardBtn);

    // The folder list's change: records a step, then the buttons' states. The caption and the
    // file list's re-read are the window's part of the handler.
    void DirListChange();
    void BackwardBtnClick();
    void ForwardBtnClick();
    void BackwardMenuPopup();
    void ForwardMenuPopup();
    // Entry k (0 the first) of the Back or Forward menu; nothing when its folder is gone.
    void ChooseBack(int k);
    void ChooseForward(int k);
    void UpdateButtons();

    browser::TFolderHistory& History() { return history_; }
    QMenu* BackwardMenu() const { return backMenu_; }
    QMenu* ForwardMenu() const { return forwardMenu_; }

private:
    void go(const QString& target);
    void choose(int k, bool back);
    void fillMenu(QMenu* menu, const QStringList& entries, bool back);

    Host host_;
    browser::TFolderHistory history_;
    QToolButton* backBtn_ = nullptr;
    QToolButton* forwardBtn_ = nullptr;
    QMenu* backMenu_ = nullptr;
    QMenu* forwardMenu_ = nullptr;
};

} // namespace app
