#include "widgets/ModalReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace widgets {

TModalReturn::TModalReturn(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

TModalReturn::~TModalReturn() { qApp->removeEventFilter(this); }

bool TModalReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w->windowModality() == Qt::NonModal || !w->parentWidget() ||
        w->parentWidget()->window() != window_)
        return false;
    // After the modal loop has given control back; a window manager may have done it by then.
    QPointer<QWidget> window = window_;
    QTimer::singleShot(0, window_, [window] {
        if (window && window->isVisible() && !QApplication::activeModalWidget() &&
            QApplication::activeWindow() != window)
            window->activateWindow();
    });
    return false;
}

} // namespace widgets
