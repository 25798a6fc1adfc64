// A Unix stream socket guarded by a lock file, peers checked by their kernel credentials.
#include "platform/OpenChannel.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr quint32 kNoService = 0xFFFFFFFFu;

bool OwnPrivateFolder(const QByteArray& path, bool requirePrivate)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return !requirePrivate || (st.st_mode & 077) == 0;
}

void PutU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

quint32 GetU32(const char* p) { return qFromBigEndian<quint32>(p); }

bool PeerIsUs(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::geteuid();
}

bool FillAddress(const QString& path, sockaddr_un& addr)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || size_t(native.size()) >= sizeof addr.sun_path)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    return true;
}

qint64 NowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for fd to become ready for events until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return (p.revents & events) != 0 || (p.revents & POLLHUP && events == POLLIN);
        if (r < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

QString RuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && OwnPrivateFolder(xdg, false))
        return QFile::decodeName(xdg);
    const QByteArray own = "/tmp/zorvex-" + QByteArray::number(uint(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // An existing folder counts only when it is ours alone (not a link, not shared).
    return OwnPrivateFolder(own, true) ? QFile::decodeName(own) : QString();
}

QString OpenSocketPath(const QString& serviceName)
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty() || serviceName.isEmpty() || serviceName.contains(u'/'))
        return {};
    const QString path = folder + u'/' + serviceName.toLower() + QStringLiteral(".dde");
    sockaddr_un addr{};
    return FillAddress(path, addr) ? path : QString();
}

QByteArray EncodeOpenRequest(const std::optional<QByteArray>& service, const QByteArray& topic,
                             const QByteArray& command)
{
    QByteArray body;
    PutU32(body, service ? quint32(service->size()) : kNoService);
    if (service)
        body += *service;
    PutU32(body, quint32(topic.size()));
    body += topic;
    body += command;
    QByteArray frame;
    PutU32(frame, quint32(body.size()));
    return frame + body;
}

std::optional<OpenRequest> DecodeOpenRequest(const QByteArray& body)
{
    OpenRequest request;
    qsizetype at = 0;
    const auto field = [&](std::optional<QByteArray>& out, bool mayBeNull) {
        if (body.size() - at < 4)
            return false;
        const quint32 n = GetU32(body.constData() + at);
        at += 4;
        if (n == kNoService)
            return mayBeNull;
        if (n > quint32(body.size() - at))
            return false;
        out = body.mid(at, n);
        at += n;
        return true;
    };
    std::optional<QByteArray> topic;
    if (!field(request.service, true) || !field(topic, false))
        return std::nullopt;
    request.topic = *topic;
    request.command = body.mid(at);
    return request;
}

OpenReply SendOpenRequest(const QString& socketPath, const std::optional<QByteArray>& service, const QByteArray& topic,
                          const QByteArray& command, int timeoutMs)
{
    sockaddr_un addr{};
    if (!FillAddress(socketPath, addr))
        return OpenReply::NoService;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return OpenReply::NoService;
    const qint64 deadline = NowMs() + timeoutMs;
    OpenReply result = OpenReply::NoService;
    // The listener must be this user's too: a socket planted by someone else gets no path.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && PeerIsUs(fd)) {
        const QByteArray frame = EncodeOpenRequest(service, topic, command);
        qsizetype sent = 0;
        while (sent < frame.size() && WaitFor(fd, POLLOUT, deadline)) {
            const ssize_t n =
                ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            sent += n > 0 ? n : 0;
        }
        char reply[4];
        size_t got = 0;
        while (sent == frame.size() && got < sizeof reply && WaitFor(fd, POLLIN, deadline)) {
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            got += n > 0 ? size_t(n) : 0;
        }
        if (got == sizeof reply) {
            if (qFromBigEndian<quint16>(reply) != 1)
                result = OpenReply::Refused;
            else
                result = qFromBigEndian<quint16>(reply + 2) == kExecuteDone ? OpenReply::Done : OpenReply::NotProcessed;
        }
    }
    ::close(fd);
    return result;
}

struct OpenChannelServer::Connection {
    int fd = -1;
    QByteArray buffer;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> idle;
};

OpenChannelServer::OpenChannelServer(ConnectCheck connect, Execute execute, QObject* parent)
    : QObject(parent), connect_(std::move(connect)), execute_(std::move(execute))
{
}

OpenChannelServer::~OpenChannelServer() { close(); }

bool OpenChannelServer::listen(const QString& socketPath, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    close();
    sockaddr_un addr{};
    if (!FillAddress(socketPath, addr))
        return fail(QStringLiteral("no usable socket path"));
    const QByteArray lockName = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The lock lives as long as the process holding it: a crashed instance's lock is gone.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("another instance holds the service"));
    ::unlink(addr.sun_path); // a socket left by an instance that ended without closing
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const mode_t old = ::umask(077);
    const int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(listenFd_, 16) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    path_ = socketPath;
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return true;
}

void OpenChannelServer::close()
{
    connections_.clear();
    notifier_.reset();
    if (listenFd_ >= 0) {
        // Only the lock holder removes the name, so a newer instance's socket is never taken.
        ::unlink(QFile::encodeName(path_).constData());
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_); // releases the lock
        lockFd_ = -1;
    }
    path_.clear();
}

void OpenChannelServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!PeerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        c->idle = std::make_unique<QTimer>();
        c->idle->setSingleShot(true);
        QObject::connect(c->idle.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        c->idle->start(kIdleTimeoutMs);
        connections_[fd] = std::move(c);
    }
}

void OpenChannelServer::drop(int fd)
{
    const auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    // Deleting the notifier from inside its own signal is not allowed: let the loop do it.
    it->second->notifier->setEnabled(false);
    it->second->notifier.release()->deleteLater();
    it->second->idle->stop();
    it->second->idle.release()->deleteLater();
    ::close(fd);
    connections_.erase(it);
}

void OpenChannelServer::readFrom(int fd)
{
    const auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    Connection& c = *it->second;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c.buffer.append(chunk, n);
            // Refused as soon as it says or shows itself too large: nothing more is read.
            if (c.buffer.size() >= 4 && GetU32(c.buffer.constData()) > quint32(kMaxRequest))
                return drop(fd);
            if (c.buffer.size() > 4 + kMaxRequest)
                return drop(fd);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        return drop(fd); // closed before a whole frame, or an error
    }
    if (c.buffer.size() < 4 || c.buffer.size() - 4 < qsizetype(GetU32(c.buffer.constData())))
        return; // more to come
    c.notifier->setEnabled(false);
    c.idle->stop(); // the handler may take its time, or run a loop of its own
    const auto request = DecodeOpenRequest(c.buffer.mid(4, GetU32(c.buffer.constData())));
    if (!request)
        return drop(fd);
    quint16 accepted = 0, done = 0;
    if (connect_ && connect_(request->service, request->topic)) {
        accepted = 1;
        done = execute_ && execute_(request->command) ? kExecuteDone : 0;
    }
    if (!connections_.count(fd))
        return; // the server was closed while the request was handled
    char reply[4];
    qToBigEndian(accepted, reply);
    qToBigEndian(done, reply + 2);
    // Four bytes fit any socket buffer; a peer gone meanwhile just loses its reply.
    (void)::send(fd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
}

} // namespace platform
