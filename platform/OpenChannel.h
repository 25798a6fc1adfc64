#pragma once
// The local channel that carries a shell's open request to a running instance: a Unix stream
// socket in the user's runtime folder, reachable by that user alone. One frame each way:
//
//   request  u32 length of the rest (at most kMaxRequest), then
//            u32 service length (0xFFFFFFFF: no service named) and the service text,
//            u32 topic length and the topic text, and the command bytes to the end
//   reply    u16 connect result (1 accepted, 0 refused), u16 execute result (0x8000 done, 0)
//
// All numbers big-endian. A peer of another user, an oversized or malformed frame, or one that
// does not arrive within kIdleTimeoutMs is dropped without a reply.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace platform {

inline constexpr int kMaxRequest = 64 * 1024;
inline constexpr int kIdleTimeoutMs = 5000;
inline constexpr quint16 kExecuteDone = 0x8000;

// $XDG_RUNTIME_DIR when it is an absolute folder of this user; else a private 0700 folder
// /tmp/zorvex-UID of our own (made when missing). Empty when neither can be had safely.
QString RuntimeFolder();
// Where the service of that name listens: runtime folder + lower-cased name + ".dde" (service
// names match without regard to case, their texts are compared by the receiver). Empty when
// there is no runtime folder or the path does not fit a socket address.
QString OpenSocketPath(const QString& serviceName);

QByteArray EncodeOpenRequest(const std::optional<QByteArray>& service, const QByteArray& topic,
                             const QByteArray& command);

struct OpenRequest {
    std::optional<QByteArray> service;
    QByteArray topic;
    QByteArray command;
};
// The request in a frame's body (after the length); nullopt when the body is malformed.
std::optional<OpenRequest> DecodeOpenRequest(const QByteArray& body);

enum class OpenReply { NoService, Refused, NotProcessed, Done };
// Sends one request and waits up to timeoutMs for its reply. NoService when nothing listens,
// the listener is another user's, or it does not answer in time.
OpenReply SendOpenRequest(const QString& socketPath, const std::optional<QByteArray>& service, const QByteArray& topic,
                          const QByteArray& command, int timeoutMs = 3000);

// The listening side. Requests are read on the thread that owns the server, through its event
// loop, and handled there one at a time: the connect check, then the execute handler, both
// synchronously before the reply goes out.
class OpenChannelServer : public QObject {
    Q_OBJECT
public:
    using ConnectCheck = std::function<bool(const std::optional<QByteArray>& service, const QByteArray& topic)>;
    using Execute = std::function<bool(const QByteArray& command)>;

    OpenChannelServer(ConnectCheck connect, Execute execute, QObject* parent = nullptr);
    ~OpenChannelServer() override;

    // Takes the service at socketPath. It is held through a lock beside the socket: a socket
    // left by an instance that ended without closing is replaced, and of two instances that
    // start together exactly one gets the service. False (with the reason) when another live
    // instance holds it or the socket cannot be made.
    bool listen(const QString& socketPath, QString* error = nullptr);
    void close();
    bool isListening() const { return listenFd_ >= 0; }
    QString socketPath() const { return path_; }

private:
    struct Connection;
    void acceptPending();
    void readFrom(int fd);
    void drop(int fd);

    ConnectCheck connect_;
    Execute execute_;
    QString path_;
    int listenFd_ = -1;
    int lockFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

} // namespace platform
