#pragma once
// The order in which the main window reads and writes its keys of "Common", "Image" and "File",
// with the steps between them that are not keys of their own (the file list's column widths,
// Stretch applied a second time, the three list sections). The loops in Main.cpp walk these
// lists; a key of the main window that neither list names is read and written after them, so
// a new setting needs no entry here.
#include "platform/Settings.h"

#include <span>
#include <vector>

namespace app {

enum class SettingsStep {
    Key,            // read or write the key
    ReapplyStretch, // Stretch once more, now that Auto Size is known
    ColumnWidths,   // the file list's section "ColWidths"
    Lists,          // "CustomFilters", "Programs", "QuickFilterHistory"
};

struct SettingsOrderItem {
    SettingsStep step;
    platform::Setting setting = platform::Setting::Count;
};

std::span<const SettingsOrderItem> SettingsLoadOrder();
std::span<const SettingsOrderItem> SettingsSaveOrder();

// The whole sequence of a load or a save: the list above, then the main window's keys that it
// does not name, in table order (a save leaves out the keys that are never written).
std::vector<SettingsOrderItem> SettingsLoadSequence();
std::vector<SettingsOrderItem> SettingsSaveSequence();

} // namespace app
