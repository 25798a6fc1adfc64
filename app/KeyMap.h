#pragma once
// The main window's keys, in the order they are handled: menu shortcuts first (Qt's shortcut
// map; a shortcut of a disabled item is used up here as well), then the window-wide keys of
// FormKeyDown, which never use a key up, then the focused control (the picture panel scrolls by
// itself; the file list's Enter and Delete are FileListKeyDown).
#include "app/KeyTable.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace app {

class TKeyMap : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> closeOnEscape;
        std::function<void()> close;
        std::function<bool()> slideShowRunning;
        std::function<void()> toggleSlideShowPaused;
        std::function<void()> back;
        std::function<void()> forward;
        std::function<void()> prevFile;
        std::function<void()> nextFile;
        std::function<void()> focusView;
        std::function<bool()> browserVisible;
        std::function<void()> focusFileList;
        std::function<void(bool)> setToolbarVisible;
        std::function<void(bool)> setStatusbarVisible;
        std::function<void(bool)> setBrowserVisible;
        std::function<void()> refresh;
        // The file list: its pane (to know where a key goes), whether a name is being edited,
        // Enter, and Delete (with Shift: permanently). An empty deleteSelected does nothing.
        QWidget* fileList = nullptr;
        std::function<bool()> fileListEditing;
        std::function<void()> openSelected;
        std::function<void(bool permanently)> deleteSelected;
    };

    // Watches every key that reaches a control of window.
    TKeyMap(QWidget* window, Host host, QObject* parent = nullptr);
    ~TKeyMap() override;

    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FileListKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Execute(KeyCommand command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDisabledMenuShortcut(const QKeyEvent* event) const;

    QWidget* window_;
    Host host_;
    const QEvent* seen_ = nullptr; // the press now travelling up, handled at its start
};

} // namespace app
