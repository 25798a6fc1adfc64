#pragma once
// Small path helpers that the main window's start-up and browser share.
#include <QString>

namespace app {

// A folder exists when the path can be looked up and is a folder.
bool FolderExists(const QString& path);
// A file exists when the path can be looked up and is no folder.
bool FileExists(const QString& path);
// The path up to its last "/", without that "/" unless nothing but "/"s would stand before it
// ("/a/b.jpg" gives "/a", "/b.jpg" gives "/").
QString FileFolder(const QString& path);
// The part after the last "/".
QString FileNameOf(const QString& path);
// A relative path made absolute against the current folder, and cleaned. Not
// QFileInfo::absoluteFilePath, which loses each byte of a name that is no UTF-8.
QString AbsolutePath(const QString& path);

} // namespace app
