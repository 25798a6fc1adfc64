#pragma once
// The 120 numbered user-interface texts. Index 0..119; the defaults are built in.
#include <QString>

namespace config {

QString MessageText(int index);
void SetMessageText(int index, const QString& text);
inline constexpr int kMessageCount = 120;

// Assigns the default texts and gives texts 1 to 17 to the message dialogs; once, at start-up.
void LoadDefaultMessages();
// The built-in default of index (empty outside 0..119).
QString DefaultMessageText(int index);

// Writes the whole table into section "Strings" of a language file, keys "0" to "119", keeping
// every other key and section of the file. False with "Unable to write to <file>" in error when a
// write fails; the keys written before it stay.
bool WriteLocaleStrings(const QString& fileName, QString* error = nullptr);

} // namespace config
