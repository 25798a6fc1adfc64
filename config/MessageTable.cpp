#include "config/MessageTable.h"

#include "platform/ProfileFile.h"
#include "widgets/MessageDlg.h"

#include <QStringList>

#include <array>

namespace config {

namespace {

constexpr std::array<const char*, kMessageCount> kDefaults = {
    "FIRST message",
    // Dialog captions, 1..17
    "OK", "Cancel", "Warning", "Error", "Information", "Confirm", "Yes", "No", "OK", "Cancel",
    "Abort", "Retry", "Ignore", "All", "No to all", "Yes to all", "Help",
    "", "",
    // Status texts, prompts and errors, 20..37
    "Run slide show", "Stop slide show", "Image converting error", "Error loading image",
    "%d icon(s)", ", %d colors", "Folder not found!", "File not found!", "Enter new name for:",
    "Copy %s as:", "Move %s as:", "Select a folder you want to copy file %s to:",
    "Select a folder you want to move file %s to:", "Rename file", "'%s' is not accessible",
    "'%s:\\' is not accessible", "Select a folder you want to extract the selected icons.",
    ", %d of %d pages",
    // Main menu captions, 38..86
    "&File", "&Copy to...", "Mo&ve to...", "Re&name...", "&Delete...", "C&onvert to...",
    "Extract Selected &Icons...", "Set As &Wallpaper", "&Tile", "&Center", "&Stretch Fit",
    "Position...", "&Remove Wallpaper", "Pr&operties", "C&lose open file", "E&xit", "&View",
    "&Browser", "&Toolbar", "&Status Bar", "F&ull screen", "&Refresh Directory", "&Options...",
    "&Image", "&Copy", "&Stretch", "&Auto Size", "&Tile", "Animate &GIFs", "&Run slide show",
    "Use random &order", "Fi&lter", "&QuickFilter...", "&Edit Custom Filters...",
    "Show &All Files", "Show All &Supported Files", "Show &Images Only", "Show Ico&ns Only",
    "Show &Cursors Only", "Show Icon Libraries Only", "&Bookmarks", "&Add bookmark",
    "&Configure...", "&Help", "&Feedback", "WWW &Home page", "", "", "&About...",
    // Pop-up menu captions, 87..99
    "&Copy", "Co&nvert to...", "Rotate &90\u00B0 Clockwise", "Rotate 18&0\u00B0", "&Flip",
    "Next frame (page)", "Previous frame (page)", "&Copy", "Co&nvert to...",
    "Extract Selected &Icons...", "Small Icons", "&Add bookmark", "&Configure...",
    // File list column titles, 100..103
    "Name", "Size", "Type", "Modified",
    // Toolbar button hints, 104..118
    "File browser on/off", "Back", "Forward", "Copy", "Stretch", "Auto Size", "Tile",
    "Animate GIFs", "Previous", "Next", "Run slide show", "Full Screen", "Filter", "Bookmarks",
    "Options",
    "LAST message",
};

std::array<QString, kMessageCount>& table()
{
    static std::array<QString, kMessageCount> t;
    return t;
}

} // namespace

QString DefaultMessageText(int index)
{
    return index >= 0 && index < kMessageCount ? QString::fromUtf8(kDefaults[size_t(index)]) : QString();
}

QString MessageText(int index)
{
    return index >= 0 && index < kMessageCount ? table()[size_t(index)] : QString();
}

void SetMessageText(int index, const QString& text)
{
    if (index >= 0 && index < kMessageCount)
        table()[size_t(index)] = text;
}

void LoadDefaultMessages()
{
    for (int i = 0; i < kMessageCount; ++i)
        table()[size_t(i)] = DefaultMessageText(i);
    QStringList dialogTexts;
    for (int i = 1; i <= 17; ++i)
        dialogTexts.append(MessageText(i));
    widgets::SetDialogTexts(dialogTexts);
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
