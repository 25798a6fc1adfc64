#include "app/KeyMap.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace app {

namespace {

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

void collectMenuActions(const QList<QAction*>& actions, QList<QAction*>& out)
{
    for (QAction* a : actions) {
        out.append(a);
        if (a->menu())
            collectMenuActions(a->menu()->actions(), out);
    }
}

void call(const std::function<void()>& f)
{
    if (f)
        f();
}

} // namespace

TKeyMap::TKeyMap(QWidget* window, Host host, QObject* parent) : QObject(parent), window_(window), host_(std::move(host))
{
    qApp->installEventFilter(this);
}

TKeyMap::~TKeyMap()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TKeyMap::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) { Execute(WindowKeyCommand(key, modifiers)); }

void TKeyMap::Execute(KeyCommand command)
{
    switch (command) {
    case KeyCommand::None: break;
    case KeyCommand::CloseWindow:
        if (host_.closeOnEscape && host_.closeOnEscape())
            call(host_.close);
        break;
    case KeyCommand::PauseSlideShow:
        if (host_.slideShowRunning && host_.slideShowRunning())
            call(host_.toggleSlideShowPaused);
        break;
    case KeyCommand::HistoryBack: call(host_.back); break;
    case KeyCommand::HistoryForward: call(host_.forward); break;
    case KeyCommand::PrevFile: call(host_.prevFile); break;
    case KeyCommand::NextFile: call(host_.nextFile); break;
    case KeyCommand::FocusView: call(host_.focusView); break;
    case KeyCommand::FocusFileList:
        if (host_.browserVisible && host_.browserVisible())
            call(host_.focusFileList);
        break;
    case KeyCommand::ShowBars:
    case KeyCommand::HideBars: {
        const bool show = command == KeyCommand::ShowBars;
        for (const auto& set : {host_.setToolbarVisible, host_.setStatusbarVisible, host_.setBrowserVisible})
            if (set)
                set(show);
        if (show)
            call(host_.focusView);
        break;
    }
    case KeyCommand::Refresh: call(host_.refresh); break;
    case KeyCommand::ToggleMaximized:
        window_->setWindowState(window_->windowState() & Qt::WindowMaximized ? Qt::WindowNoState : Qt::WindowMaximized);
        break;
    }
}

void TKeyMap::FileListKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (host_.fileListEditing && host_.fileListEditing())
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        call(host_.openSelected);
    else if (key == Qt::Key_Delete && host_.deleteSelected)
        host_.deleteSelected(modifiers & Qt::ShiftModifier);
}

bool TKeyMap::isDisabledMenuShortcut(const QKeyEvent* event) const
{
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    QList<QAction*> actions = window_->actions(); // items laid out hidden live here
    if (auto* bar = window_->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        collectMenuActions(bar->actions(), actions);
    for (QAction* a : std::as_const(actions))
        if (!a->isEnabled() && a->shortcuts().contains(pressed))
            return true;
    return false;
}

bool TKeyMap::eventFilter(QObject* watched, QEvent* event)
{
    // A key press travels up from the control it was sent to until one takes it; it is seen
    // once, where it starts. Every press comes after a shortcut override of its own.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease) {
        seen_ = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || event == seen_ || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_)
        return false;
    seen_ = event;
    auto* key = static_cast<QKeyEvent*>(event);
    // A text field (a file name being edited in the list) keeps its keys: Escape cancels the
    // edit there instead of closing the window, Ctrl+X cuts text.
    if (qobject_cast<QLineEdit*>(widget))
        return false;
    // An enabled menu item has already taken its shortcut; a disabled one still uses it up.
    if (isDisabledMenuShortcut(key))
        return true;
    // The file list has no Alt combinations of its own: Alt+Down steps to the next file once,
    // and does not move the list's selection a second time.
    const bool listAltKey = host_.fileList && host_.fileList->isAncestorOf(widget) &&
                            (key->modifiers() & Qt::AltModifier) && isNavigationKey(key->key());
    FormKeyDown(key->key(), key->modifiers()); // may close the window: nothing of it is used after
    return listAltKey;
}

} // namespace app
