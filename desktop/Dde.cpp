#include "desktop/Dde.h"

#include "platform/FileNames.h"

namespace desktop {

QString ServiceName(const QString& programPath)
{
    const QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool AcceptConnect(const std::optional<QByteArray>& service, const QByteArray& topic)
{
    return (!service || *service == kDdeName) && topic == kDdeName;
}

QStringList RequestLines(const QByteArray& command)
{
    const qsizetype nul = command.indexOf('\0');
    // A path's bytes that are no UTF-8 stay as they were sent (zorvex-open sends them so).
    const QByteArray bytes = nul < 0 ? command : command.left(nul);
    const QString text = platform::DecodeFileName(std::string_view(bytes.constData(), size_t(bytes.size())));
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString ExtractOpenPath(const QStringList& lines)
{
    if (lines.isEmpty())
        return {};
    const QString& line = lines.first();
    if (!line.startsWith(QLatin1String("Open")))
        return line;
    const QStringList words = line.split(u'"', Qt::SkipEmptyParts);
    return words.size() > 1 ? words.at(1) : QString();
}

bool TDdeService::Start(const QString& programPath, Handler handler)
{
    Stop();
    const QString path = platform::OpenSocketPath(ServiceName(programPath));
    if (path.isEmpty())
        return false;
    server_ = std::make_unique<platform::OpenChannelServer>(
        AcceptConnect, [handler = std::move(handler)](const QByteArray& command) {
            if (handler)
                handler(RequestLines(command));
            return true; // acknowledged whether or not a window took it
        });
    if (!server_->listen(path)) {
        server_.reset();
        return false;
    }
    return true;
}

void TDdeService::Stop() { server_.reset(); }

} // namespace desktop
