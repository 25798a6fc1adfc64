#pragma once
// The open service: a running Zorvex takes "Open" requests of the desktop's file managers (sent
// by zorvex-open) and shows the named file in its active window.
#include "platform/OpenChannel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace desktop {

// Application and topic that associations name and that a connect must give exactly.
inline constexpr const char* kDdeName = "Zorvex";

// The name the service registers: the program's file name without folder, cut at its first ".".
QString ServiceName(const QString& programPath);
// Accepted when the service is absent or "Zorvex", and the topic is "Zorvex" (case-sensitive).
bool AcceptConnect(const std::optional<QByteArray>& service, const QByteArray& topic);
// The command's text up to its first NUL, split at CR, LF or CR LF; a final break adds no line.
QStringList RequestLines(const QByteArray& command);
// The path a request names: empty without lines; for a first line starting with "Open" its
// second run of characters other than '"'; else the whole first line.
QString ExtractOpenPath(const QStringList& lines);

// The service of this process, from start-up to shutdown. The handler gets every request's
// lines, synchronously, before the sender hears back.
class TDdeService {
public:
    using Handler = std::function<void(const QStringList& lines)>;

    // Registers the service name taken from programPath; false (and no service) when another
    // instance of this user holds it or no private runtime folder exists.
    bool Start(const QString& programPath, Handler handler);
    void Stop();
    bool Running() const { return server_ && server_->isListening(); }
    QString SocketPath() const { return server_ ? server_->socketPath() : QString(); }

private:
    std::unique_ptr<platform::OpenChannelServer> server_;
};

} // namespace desktop
