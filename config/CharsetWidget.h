#pragma once
// The "Charset" setting applied to a list of file or folder names.
class QWidget;

namespace config {

// Gives widget a font for charset; does nothing for 1 (the default character set).
void ApplyCharset(QWidget* widget, int charset);

} // namespace config
