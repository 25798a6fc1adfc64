#pragma once
// The name prompt of the file operations: the current name, all of it selected, at most 255
// characters. OK stays disabled while the text is no file name (empty, ".", "..", or with a "/"),
// so such a name never reaches the file operation.
#include <QString>

class QWidget;

namespace widgets {

inline constexpr int kMaxFileNameLength = 255;

bool IsFileName(const QString& name);

// True with name set to the text entered when OK was pressed.
bool NameQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& name);

} // namespace widgets
