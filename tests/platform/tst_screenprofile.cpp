// The screen's ICC profile as the X server publishes it: the bytes of the root window's
// _ICC_PROFILE property, NULs and all, and nothing without the property or without X; the same
// over a connection of the caller's own, with the screen's size. Runs
// itself again under xvfb-run for a real X server.
#include "platform/ScreenProfile.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

} // namespace

class TestScreenProfile : public QObject {
    Q_OBJECT
private slots:
    void publishedBytesComeBack()
    {
        xcb_connection_t* c = connection();
        if (!c) {
            QVERIFY(platform::ScreenIccProfile().isEmpty()); // no X: no profile, no crash
            QSKIP("not on an X server");
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t name = atom(c, "_ICC_PROFILE");
        QByteArray profile(3000, '\0');
        for (int i = 0; i < profile.size(); ++i)
            profile[i] = char(i * 7 % 251); // NULs among the bytes, as a profile has
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, name, XCB_ATOM_CARDINAL, 8, profile.size(),
                            profile.constData());
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: the server has it
        QCOMPARE(platform::ScreenIccProfile(), profile);
        // Asked over a connection of its own (before the application exists, at a launch): the
        // same bytes, and the screen Qt gives, in pixels.
        const std::optional<platform::TXScreen> own = platform::QueryXScreen(true);
        QVERIFY(own);
        QCOMPARE(own->iccProfile, profile);
        const QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(own->pixels, (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize());
        QVERIFY(platform::QueryXScreen(false)->iccProfile.isEmpty()); // not asked for
        xcb_delete_property(c, root, name);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: the server has it
        QVERIFY(platform::ScreenIccProfile().isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ZORVEX_UNDER_XVFB") && !QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        QStringList args{"-a", "env", "ZORVEX_UNDER_XVFB=1", "QT_QPA_PLATFORM=xcb", QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess::ProcessChannelMode mode = QProcess::ForwardedChannels;
        QProcess p;
        p.setProcessChannelMode(mode);
        p.start("xvfb-run", args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return 1;
        return p.exitCode();
    }
    QGuiApplication app(argc, argv);
    TestScreenProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenprofile.moc"
