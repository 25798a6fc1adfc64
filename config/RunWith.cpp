#include "config/RunWith.h"

#include "browser/Filters.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace config {

TProgramEntry SplitProgramEntry(const QString& record)
{
    const browser::FilterRecord r = browser::SplitFilterRecord(record);
    return {r.name, r.mask};
}

QString FormatProgramEntry(const QString& name, const QString& command)
{
    return browser::FormatFilterRecord(name, command);
}

QString ProgramMenuCaption(const QString& name)
{
    return name.section(QLatin1Char('|'), 0, 0);
}

QString RunProgramOn(const QString& command, const QString& file)
{
    QProcess process;
    process.setProgram(command);
    process.setArguments({file});
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return {};
    return process.errorString();
}

QString RunWithProgram(const QStringList& programs, int index, const QString& file)
{
    if (file.isEmpty() || index < 0 || index >= programs.size())
        return {};
    return RunProgramOn(SplitProgramEntry(programs.at(index)).command, file);
}

bool OpenWithAssociatedProgram(const QString& file)
{
    return !file.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace config
