#include "config/Charset.h"

#include <QFontInfo>
#include <QStringList>

namespace config {

std::optional<QFontDatabase::WritingSystem> WritingSystemOfCharset(int charset)
{
    using WS = QFontDatabase::WritingSystem;
    switch (charset) {
    case 0:   // ANSI
    case 77:  // Mac
    case 162: // Turkish
    case 186: // Baltic
    case 238: // Central European
    case 255: // OEM
        return WS::Latin;
    case 2: return WS::Symbol;
    case 128: return WS::Japanese;           // Shift-JIS
    case 129:                                // Hangeul
    case 130: return WS::Korean;             // Johab
    case 134: return WS::SimplifiedChinese;  // GB 2312
    case 136: return WS::TraditionalChinese; // Big5
    case 161: return WS::Greek;
    case 163: return WS::Vietnamese;
    case 177: return WS::Hebrew;
    case 178: return WS::Arabic;
    case 204: return WS::Cyrillic; // Russian
    case 222: return WS::Thai;
    default: return std::nullopt; // 1, the default set, and unknown numbers
    }
}

QFont FontForCharset(const QFont& base, int charset)
{
    const auto ws = WritingSystemOfCharset(charset);
    if (!ws)
        return base;
    const QString family = QFontInfo(base).family();
    if (QFontDatabase::writingSystems(family).contains(*ws))
        return base;
    const QStringList families = QFontDatabase::families(*ws);
    for (const QString& f : families) {
        if (QFontDatabase::isPrivateFamily(f))
            continue;
        QFont font = base;
        font.setFamilies({f});
        return font;
    }
    return base;
}

} // namespace config
