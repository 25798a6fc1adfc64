#pragma once
// External programs: the entries of the program list ("name • command") and starting one on a
// file, or the file's default application. A program gets the file as its one argument, never
// through a shell, so no file name can change what runs.
#include <QString>
#include <QStringList>

namespace config {

struct TProgramEntry {
    QString name;
    QString command;
};
TProgramEntry SplitProgramEntry(const QString& record);
QString FormatProgramEntry(const QString& name, const QString& command);
// The menu caption: the name up to its first "|".
QString ProgramMenuCaption(const QString& name);

// Starts command with file as its one argument, detached. Returns an empty text on success, or
// what went wrong (the program is missing or cannot be run).
QString RunProgramOn(const QString& command, const QString& file);
// Entry index of programs on file: an empty text also when there is nothing to do.
QString RunWithProgram(const QStringList& programs, int index, const QString& file);
// Opens file with the desktop's default application; false when that could not be started.
bool OpenWithAssociatedProgram(const QString& file);

} // namespace config
