#pragma once
// Where a shell open request goes: the window in front of Zorvex.
#include <QStringList>

class QWidget;

namespace app {

class TMainForm;

// The window that is active, or would be when Zorvex comes to the front: the focused window,
// else the topmost modal window (full screen, a dialog), else the main window.
QWidget* OpenRequestTarget(TMainForm* mainForm);
// Hands the request's lines to that window: the main window and the full-screen window open the
// named file; any other window (a dialog) ignores it.
void DeliverOpenRequest(TMainForm* mainForm, const QStringList& lines);

} // namespace app
