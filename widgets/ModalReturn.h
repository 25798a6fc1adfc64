#pragma once
// Gives the keyboard back to a window when a modal window over it closes, as a window manager
// does. Without one (a bare X server, some tiling managers) nothing was active afterwards, and
// the window's menu shortcuts stopped working until the user clicked into it.
#include <QObject>

class QWidget;

namespace widgets {

class TModalReturn : public QObject {
    Q_OBJECT
public:
    // Watches the modal windows whose parent window is window; owned by it.
    explicit TModalReturn(QWidget* window);
    ~TModalReturn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

} // namespace widgets
