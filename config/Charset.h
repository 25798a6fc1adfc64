#pragma once
// The "Charset" setting: a Windows font character set number, mapped onto a Qt writing system,
// picks a font for the lists of file and folder names that covers that script. 1 (the default
// character set) leaves fonts alone.
#include <QFont>
#include <QFontDatabase>

#include <optional>

namespace config {

inline constexpr int DEFAULT_CHARSET = 1;

// nullopt for 1 and for numbers that name no character set.
std::optional<QFontDatabase::WritingSystem> WritingSystemOfCharset(int charset);
// base when it already covers the writing system (or none is known), else a family that does.
QFont FontForCharset(const QFont& base, int charset);

} // namespace config
