#pragma once
// File names as the disk stores them are bytes, not always valid UTF-8. QtCore alone, so that
// zorvex-open, which meets names from the file manager's command line, keeps them as they are.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>

namespace platform {

// DecodeFileName turns name bytes into a QString without loss: valid UTF-8 as usual, each byte of
// an invalid sequence as the lone surrogate U+DC00 + byte, which EncodeFileName turns back into
// that byte. For valid names both agree with QFile::decodeName/encodeName; use them wherever a
// name meets the disk.
QString DecodeFileName(std::string_view bytes);
QByteArray EncodeFileName(const QString& name);
// The name for the eye: each byte that is no character shown as U+FFFD.
QString FileNameForDisplay(const QString& name);
// The process's current directory, decoded without loss ("" when it cannot be read).
QString CurrentDirectory();
// The program's arguments decoded without loss (QCoreApplication::arguments() turns the bytes of
// a name that is no UTF-8 into U+FFFD, so such a file could not be opened from the command line).
// Pass argc and argv as the application left them: its own options are already taken out.
QStringList ProgramArguments(int argc, const char* const* argv);

} // namespace platform
