// The open service over its real socket: connect checks, request lines and paths, refused
// peers and frames, the one-service rule, and zorvex-open on both of its roads.
#include "desktop/Dde.h"
#include "platform/FileNames.h"

#include <QtTest>

#include <future>
#include <spawn.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::OpenReply;

namespace {

// Runs a client on another thread, so that this thread's loop can serve it.
template <typename Client> auto Served(Client client)
{
    auto result = std::async(std::launch::async, client);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return result.get();
}

OpenReply Send(const QString& socket, const std::optional<QByteArray>& service, const QByteArray& topic,
               const QByteArray& command)
{
    return Served([=] { return platform::SendOpenRequest(socket, service, topic, command, 3000); });
}

// Connects, writes raw bytes and returns how many reply bytes came back before the end.
int RawExchange(const QString& socket, const QByteArray& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, QFile::encodeName(socket).constData(), sizeof addr.sun_path);
    int got = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        char buf[16];
        got = 0;
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
            got += int(n);
    }
    ::close(fd);
    return got;
}

int RawExchangeServed(const QString& socket, const QByteArray& bytes)
{
    return Served([=] { return RawExchange(socket, bytes); });
}

// Copies zorvex-open into folder beside a zorvex of ours that writes the count and the bytes of
// the arguments it was given to out, one per line.
bool CopyBesideRecorder(const QString& folder, const QString& out)
{
    if (!QFile::copy(QStringLiteral(ZORVEX_BUILD "/zorvex-open"), folder + "/zorvex-open"))
        return false;
    QFile fake(folder + "/zorvex");
    if (!fake.open(QIODevice::WriteOnly))
        return false;
    const QByteArray o = QFile::encodeName(out);
    fake.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + o + ".tmp\"; mv \"" + o + ".tmp\" \"" + o + "\"\n");
    fake.close();
    return fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs a program with one argument given as raw bytes (QProcess would re-encode a name that is no
// UTF-8) and serves this thread's loop until it ends; its exit code, or -1.
int RunWithBytes(const QByteArray& program, const QByteArray& argument, char** env)
{
    char* const args[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.constData(), nullptr, nullptr, args, env) != 0)
        return -1;
    return Served([child] {
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
}

} // namespace

class TestDde : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;
    desktop::TDdeService service_;
    QList<QStringList> requests_;

private slots:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        QVERIFY(service_.Start(QStringLiteral("/opt/zorvex/Zorvex.bin.1"),
                               [this](const QStringList& lines) { requests_ << lines; }));
        QCOMPARE(service_.SocketPath(), runtime_.path() + QStringLiteral("/zorvex.dde"));
    }
    void init() { requests_.clear(); }

    void serviceNameIsTheFileNameCutAtItsFirstDot_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/usr/bin/zorvex"
                               << "zorvex";
        QTest::newRow("dots") << "/a.b/Zorvex.exe.old"
                              << "Zorvex";
        QTest::newRow("bare") << "zorvex"
                              << "zorvex";
        QTest::newRow("leading dot") << "/x/.zorvex"
                                     << "";
    }
    void serviceNameIsTheFileNameCutAtItsFirstDot()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QCOMPARE(desktop::ServiceName(program), name);
    }

    void requestsOverTheSocket_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("service");
        QTest::addColumn<QByteArray>("topic");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("path"); // of the request the window gets
        const std::optional<QByteArray> zorvex = QByteArray("Zorvex");
        const int done = int(OpenReply::Done), refused = int(OpenReply::Refused);
        QTest::newRow("quoted file") << zorvex << QByteArray("Zorvex") << QByteArray("Open(\"/p/a b.jpg\")") << done
                                     << "/p/a b.jpg";
        QTest::newRow("lower-case open is a path")
            << zorvex << QByteArray("Zorvex") << QByteArray("open(\"/p/a.jpg\")") << done << "open(\"/p/a.jpg\")";
        QTest::newRow("spaces and parentheses unquoted")
            << zorvex << QByteArray("Zorvex") << QByteArray("/p/my (old) pics/x 1.png") << done
            << "/p/my (old) pics/x 1.png";
        QTest::newRow("empty quotes") << zorvex << QByteArray("Zorvex") << QByteArray("Open(\"\")") << done << ")";
        QTest::newRow("several lines, CR LF")
            << zorvex << QByteArray("Zorvex") << QByteArray("Open(\"/p/1.gif\")\r\nOpen(\"/p/2.gif\")\r\n") << done
            << "/p/1.gif";
        QTest::newRow("text ends at NUL")
            << zorvex << QByteArray("Zorvex") << QByteArray("Open(\"/p/1.gif\")\0junk", 21) << done << "/p/1.gif";
        QTest::newRow("UTF-8 path") << zorvex << QByteArray("Zorvex")
                                    << QByteArray("Open(\"/p/\xc3\xa9t\xc3\xa9.png\")") << done << "/p/été.png";
        QTest::newRow("null service") << std::optional<QByteArray>() << QByteArray("Zorvex")
                                      << QByteArray("Open(\"/p/n.bmp\")") << done << "/p/n.bmp";
        QTest::newRow("topic case refused")
            << zorvex << QByteArray("zorvex") << QByteArray("Open(\"/p/a.jpg\")") << refused << "";
        QTest::newRow("service case refused") << std::optional<QByteArray>("ZORVEX") << QByteArray("Zorvex")
                                              << QByteArray("Open(\"/p/a.jpg\")") << refused << "";
        QTest::newRow("empty service is not a null one") << std::optional<QByteArray>("") << QByteArray("Zorvex")
                                                         << QByteArray("Open(\"/p/a.jpg\")") << refused << "";
    }
    void requestsOverTheSocket()
    {
        QFETCH(std::optional<QByteArray>, service);
        QFETCH(QByteArray, topic);
        QFETCH(QByteArray, command);
        QFETCH(int, reply);
        QFETCH(QString, path);
        QCOMPARE(int(Send(service_.SocketPath(), service, topic, command)), reply);
        if (reply == int(OpenReply::Refused)) {
            QVERIFY(requests_.isEmpty()); // a refused connect executes nothing
            return;
        }
        QCOMPARE(requests_.size(), 1);
        QCOMPARE(desktop::ExtractOpenPath(requests_.first()), path);
    }

    void linesSplitAtEveryKindOfBreak()
    {
        QCOMPARE(desktop::RequestLines("a\rb\nc\r\nd\n\ne\r\n"), (QStringList{"a", "b", "c", "d", "", "e"}));
        QCOMPARE(desktop::RequestLines(""), QStringList());
        QCOMPARE(desktop::ExtractOpenPath({}), QString());
        QCOMPARE(desktop::ExtractOpenPath({"Open(x)"}), QString()); // no second word
    }

    void badFramesAreDroppedAndTheServiceGoesOn()
    {
        const QString socket = service_.SocketPath();
        // Says 1 MB is coming, then sends it: dropped at the header, no reply.
        QByteArray huge(4 + 1024 * 1024, 'x');
        qToBigEndian<quint32>(1024 * 1024, huge.data());
        QCOMPARE(RawExchangeServed(socket, huge), 0);
        // Just over the limit, announced honestly.
        QByteArray over =
            platform::EncodeOpenRequest(QByteArray("Zorvex"), "Zorvex", QByteArray(platform::kMaxRequest, 'a'));
        QCOMPARE(RawExchangeServed(socket, over), 0);
        // A topic length running past the end of the frame.
        QByteArray malformed;
        malformed.append("\0\0\0\x08\xff\xff\xff\xff\0\0\x10\0", 12);
        QCOMPARE(RawExchangeServed(socket, malformed), 0);
        // A frame cut short by the sender's end.
        QCOMPARE(RawExchangeServed(socket, QByteArray("\0\0\0\x40"
                                                      "abc",
                                                      7)),
                 0);
        QVERIFY(requests_.isEmpty());
        // The largest allowed request still goes through.
        const QByteArray command = "Open(\"/p/ok.png\")";
        const QByteArray frame = platform::EncodeOpenRequest(QByteArray("Zorvex"), "Zorvex", command);
        const QByteArray full = command + QByteArray(platform::kMaxRequest - (frame.size() - 4), '\0');
        QCOMPARE(int(Send(socket, QByteArray("Zorvex"), "Zorvex", full)), int(OpenReply::Done));
        QCOMPARE(requests_.size(), 1);
        QCOMPARE(requests_.first(), QStringList{"Open(\"/p/ok.png\")"});
    }

    void anotherUsersPeerIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        // Open the way that the folder's mode would close, so that only the credential check
        // stands between the other user and the window.
        const QByteArray folder = QFile::encodeName(runtime_.path());
        const QByteArray socket = QFile::encodeName(service_.SocketPath());
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        QCOMPARE(::chmod(socket.constData(), 0777), 0);
        const QByteArray frame = platform::EncodeOpenRequest(QByteArray("Zorvex"), "Zorvex", "Open(\"/p/x.jpg\")");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(100);
            const int got = RawExchange(QFile::decodeName(socket), frame);
            ::_exit(got < 0 ? 101 : got); // 101: could not even connect
        }
        int status = -1;
        bool ended = false;
        QTRY_VERIFY(ended || (ended = ::waitpid(child, &status, WNOHANG) == child));
        ::chmod(folder.constData(), 0700);
        ::chmod(socket.constData(), 0600);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // connected, then dropped without a reply
        QVERIFY(requests_.isEmpty());
    }

    void oneServiceAtATimeAndStaleSocketsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.dde"));
        // What a crashed instance leaves: a socket file that nobody listens on.
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(fd);
        }
        QCOMPARE(int(platform::SendOpenRequest(path, QByteArray("Zorvex"), "Zorvex", "x")), int(OpenReply::NoService));
        int firstCalls = 0, secondCalls = 0;
        platform::OpenChannelServer first(desktop::AcceptConnect, [&](const QByteArray&) { return ++firstCalls; });
        platform::OpenChannelServer second(desktop::AcceptConnect, [&](const QByteArray&) { return ++secondCalls; });
        QVERIFY(first.listen(path));
        QString why;
        QVERIFY(!second.listen(path, &why)); // the live one keeps its socket
        QVERIFY(!why.isEmpty());
        QCOMPARE(int(Send(path, QByteArray("Zorvex"), "Zorvex", "Open(\"/a\")")), int(OpenReply::Done));
        QCOMPARE(firstCalls, 1);
        first.close();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(second.listen(path));
        QCOMPARE(int(Send(path, QByteArray("Zorvex"), "Zorvex", "Open(\"/a\")")), int(OpenReply::Done));
        QCOMPARE(secondCalls, 1);
    }

    void instancesStartingTogetherEndWithOneService()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("race.dde")));
        // Children start at one signal: exactly one of them may take the service.
        constexpr int kChildren = 6;
        int go[2];
        QCOMPARE(::pipe(go), 0);
        pid_t children[kChildren];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);
                platform::OpenChannelServer server({}, {});
                const bool won = server.listen(QFile::decodeName(path));
                ::sleep(1); // hold it while the others try
                ::_exit(won ? 1 : 0);
            }
        }
        ::close(go[0]);
        ::close(go[1]); // everyone's read returns at once
        int winners = 0;
        for (pid_t child : children) {
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            winners += WEXITSTATUS(status);
        }
        QCOMPARE(winners, 1);
    }

    void runtimeFolderWithoutXdgIsPrivate()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = platform::RuntimeFolder();
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(!folder.isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }

    void zorvexOpenSendsToTheRunningInstance()
    {
        QProcess open;
        QTemporaryDir pics;
        const QString file = pics.filePath(QStringLiteral("a (1) $HOME.jpg"));
        open.start(QStringLiteral(ZORVEX_BUILD "/zorvex-open"), {file});
        QTRY_COMPARE_WITH_TIMEOUT(open.state(), QProcess::NotRunning, 5000);
        QCOMPARE(open.exitCode(), 0);
        QCOMPARE(requests_.size(), 1);
        QCOMPARE(desktop::ExtractOpenPath(requests_.first()), file);
    }

    // A file manager passes the name's bytes; one that is no UTF-8 reaches the window unchanged on
    // both roads (it used to arrive with U+FFFD in place of its bytes, naming no file).
    void zorvexOpenKeepsNamesThatAreNoUtf8()
    {
        QTemporaryDir bin, runtime;
        const QByteArray name = QFile::encodeName(bin.path()) + "/caf\xe9 \xff.jpg";
        QCOMPARE(RunWithBytes(ZORVEX_BUILD "/zorvex-open", name, environ), 0);
        QCOMPARE(requests_.size(), 1);
        QCOMPARE(platform::EncodeFileName(desktop::ExtractOpenPath(requests_.first())), name);
        requests_.clear();

        const QString out = bin.filePath(QStringLiteral("args"));
        QVERIFY(CopyBesideRecorder(bin.path(), out));
        const QByteArray runtimeVar = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime.path()); // nothing listens
        char* env[] = {const_cast<char*>(runtimeVar.constData()), nullptr};
        QCOMPARE(RunWithBytes(QFile::encodeName(bin.filePath("zorvex-open")), name, env), 0);
        QTRY_VERIFY(QFileInfo::exists(out));
        QFile args(out);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), "1\n" + name + '\n');
        QVERIFY(requests_.isEmpty());
    }

    void zorvexOpenStartsZorvexWhenNoneAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "a.jpg";
        QTest::newRow("shell characters") << "a; touch pwned $(id) `x`.jpg";
        QTest::newRow("a quote cannot be sent, so it starts one") << "say \"cheese\".jpg";
    }
    void zorvexOpenStartsZorvexWhenNoneAnswers()
    {
        QFETCH(QString, name);
        // A copy beside a zorvex of ours that writes down the arguments it was given.
        QTemporaryDir bin, runtime;
        const QString out = bin.filePath(QStringLiteral("args"));
        QVERIFY(CopyBesideRecorder(bin.path(), out));
        QProcess open;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // nothing listens there
        open.setProcessEnvironment(env);
        open.setWorkingDirectory(bin.path());
        open.start(bin.filePath(QStringLiteral("zorvex-open")), {name});
        QVERIFY(open.waitForFinished(5000));
        QCOMPARE(open.exitCode(), 0);
        QTRY_VERIFY(QFileInfo::exists(out));
        QFile args(out);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("1\n") + bin.filePath(name) + u'\n');
        QVERIFY(!QFileInfo::exists(bin.filePath(QStringLiteral("pwned"))));
        QVERIFY(requests_.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDde)
#include "tst_dde.moc"
