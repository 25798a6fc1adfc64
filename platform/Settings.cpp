#include "platform/Settings.h"

namespace platform {

namespace {

QString sectionOf(Setting s) { return QString::fromLatin1(Key(s).section); }
QString nameOf(Setting s) { return QString::fromLatin1(Key(s).key); }

// Windows system colour indices and the palette roles that play their parts here.
struct SysColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
constexpr SysColor kSysColors[] = {
    {QPalette::Active, QPalette::Button},            // 0 scroll bar
    {QPalette::Active, QPalette::Dark},              // 1 desktop
    {QPalette::Active, QPalette::Highlight},         // 2 active caption
    {QPalette::Inactive, QPalette::Highlight},       // 3 inactive caption
    {QPalette::Active, QPalette::Window},            // 4 menu
    {QPalette::Active, QPalette::Base},              // 5 window
    {QPalette::Active, QPalette::Shadow},            // 6 window frame
    {QPalette::Active, QPalette::WindowText},        // 7 menu text
    {QPalette::Active, QPalette::Text},              // 8 window text
    {QPalette::Active, QPalette::HighlightedText},   // 9 caption text
    {QPalette::Active, QPalette::Window},            // 10 active border
    {QPalette::Inactive, QPalette::Window},          // 11 inactive border
    {QPalette::Active, QPalette::Mid},               // 12 application workspace
    {QPalette::Active, QPalette::Highlight},         // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},   // 14 highlighted text
    {QPalette::Active, QPalette::Button},            // 15 button face
    {QPalette::Active, QPalette::Mid},               // 16 button shadow
    {QPalette::Disabled, QPalette::Text},            // 17 grey text
    {QPalette::Active, QPalette::ButtonText},        // 18 button text
    {QPalette::Inactive, QPalette::HighlightedText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light},             // 20 button highlight
    {QPalette::Active, QPalette::Shadow},            // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},       // 23 info text
    {QPalette::Active, QPalette::ToolTipBase},       // 24 info background
    {QPalette::Active, QPalette::Button},            // 25 unused
    {QPalette::Active, QPalette::Link},              // 26 hot light
    {QPalette::Active, QPalette::Highlight},         // 27 gradient active caption
    {QPalette::Inactive, QPalette::Highlight},       // 28 gradient inactive caption
    {QPalette::Active, QPalette::Highlight},         // 29 menu highlight
    {QPalette::Active, QPalette::Window},            // 30 menu bar
};

} // namespace

int ReadSetting(const ProfileFile& file, Setting s)
{
    const SettingKey& k = Key(s);
    const int v = file.readInteger(sectionOf(s), nameOf(s), k.def);
    switch (k.type) {
    case SettingType::Flag: return v != 0 ? 1 : 0;
    case SettingType::Byte: return v & 0xFF;
    default: return v;
    }
}

bool ReadFlag(const ProfileFile& file, Setting s) { return ReadSetting(file, s) != 0; }

QString ReadText(const ProfileFile& file, Setting s)
{
    return file.readString(sectionOf(s), nameOf(s), QString::fromUtf8(Key(s).textDef));
}

bool WriteSetting(ProfileFile& file, Setting s, int value)
{
    if (Key(s).type == SettingType::Flag)
        value = value != 0 ? 1 : 0;
    return file.writeInteger(sectionOf(s), nameOf(s), value);
}

bool WriteText(ProfileFile& file, Setting s, const QString& value)
{
    return file.writeString(sectionOf(s), nameOf(s), value);
}

TSettingValues::TSettingValues()
{
    for (size_t i = 0; i < kSettings.size(); ++i) {
        numbers_[i] = kSettings[i].def;
        if (kSettings[i].type == SettingType::Text)
            texts_[i] = QString::fromUtf8(kSettings[i].textDef);
    }
}

void TSettingValues::read(const ProfileFile& file, Setting s)
{
    if (Key(s).type == SettingType::Text)
        setText(s, ReadText(file, s));
    else
        set(s, ReadSetting(file, s));
}

bool TSettingValues::write(ProfileFile& file, Setting s) const
{
    return Key(s).type == SettingType::Text ? WriteText(file, s, text(s)) : WriteSetting(file, s, value(s));
}

QColor ColorFromValue(int value, const QPalette& palette)
{
    const auto v = static_cast<quint32>(value);
    if (v & 0x80000000u) {
        const quint32 index = v & 0xFFu;
        if (index >= std::size(kSysColors))
            return QColor(Qt::black); // an unknown system colour reads as black, as it did there
        const SysColor& c = kSysColors[index];
        return palette.color(c.group, c.role);
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QStringList ReadStringList(const ProfileFile& file, const QString& section) { return file.values(section); }

bool WriteStringList(const QStringList& list, ProfileFile& file, const QString& section)
{
    if (!file.eraseSection(section))
        return false;
    for (int i = 0; i < list.size(); ++i)
        if (!file.writeString(section, QString::number(i), list.at(i)))
            return false;
    return true;
}

} // namespace platform
