#pragma once
// The main window's two "Pr&operties" commands and the file context menu of Ctrl with the right
// button on the file list.
#include <QPoint>

namespace app {

class TMainForm;

// Connects PropItem (the selected file) and FilePropItem (the open picture).
void ConnectItemPropCommands(TMainForm& form);
// FileListMouseUp with Ctrl and the right button: the selected file's context menu at the
// screen point. False when no file is selected, so that the list's own menu shows instead.
bool ShowFileContextMenu(TMainForm& form, const QPoint& screenPoint);

} // namespace app
