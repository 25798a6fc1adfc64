#pragma once
// The 120 numbered user-interface texts. Index 0..119; the defaults are built in.
#include <QString>

namespace config {

QString MessageText(int index);
void SetMessageText(int index, const QString& text);
inline constexpr int kMessageCount = 120;

} // namespace config
