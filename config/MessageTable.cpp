#include "config/MessageTable.h"

#include "platform/ProfileFile.h"

#include <array>

namespace config {

namespace {

constexpr std::array<const char*, kMessageCount> kDefaults = {
#define ZORVEX_MESSAGE_TEXT(name, text) text,
    ZORVEX_MESSAGES(ZORVEX_MESSAGE_TEXT)
#undef ZORVEX_MESSAGE_TEXT
};

std::array<QString, kMessageCount>& table()
{
    static std::array<QString, kMessageCount> t = [] {
        std::array<QString, kMessageCount> texts;
        for (int i = 0; i < kMessageCount; ++i)
            texts[size_t(i)] = DefaultMessageText(i);
        return texts;
    }();
    return t;
}

} // namespace

QString DefaultMessageText(int index)
{
    return index >= 0 && index < kMessageCount ? QString::fromUtf8(kDefaults[size_t(index)]) : QString();
}

QString MessageText(Msg msg) { return table()[size_t(msg)]; }

QString TextRef::text() const { return fixed ? QString::fromUtf8(fixed) : MessageText(msg); }

QString MessageText(int index) { return index >= 0 && index < kMessageCount ? table()[size_t(index)] : QString(); }

void SetMessageText(int index, const QString& text)
{
    if (index >= 0 && index < kMessageCount)
        table()[size_t(index)] = text;
}

bool WriteLocaleStrings(const QString& fileName, QString* error)
{
    platform::ProfileFile file(fileName);
    for (int i = 0; i < kMessageCount; ++i) {
        if (!file.writeString(QStringLiteral("Strings"), QString::number(i), MessageText(i))) {
            if (error)
                *error = file.errorText();
            return false;
        }
    }
    return true;
}

} // namespace config
