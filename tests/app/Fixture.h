// Picture files for the window tests, made by Qt in a temporary folder, and the real main
// window on them.
#pragma once
#include "app/Main.h"
#include "imaging/CrPanel.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// a.png and b.png are larger than any view, so they scroll; c and d are small; tool.exe is an
// icon library.
inline bool MakePictureFolder(const QTemporaryDir& dir)
{
    const struct {
        const char* name;
        int w, h;
        QColor color;
    } files[] = {
        {"a.png", 1600, 1200, Qt::red},
        {"b.png", 1200, 1000, Qt::green},
        {"c.png", 64, 48, Qt::blue},
        {"d.bmp", 32, 32, Qt::yellow},
    };
    for (const auto& f : files) {
        QImage img(f.w, f.h, QImage::Format_RGB32);
        img.fill(f.color);
        if (!img.save(dir.filePath(f.name)))
            return false;
    }
    QFile exe(dir.filePath("tool.exe"));
    if (!exe.open(QIODevice::WriteOnly))
        return false;
    exe.write("MZ not really a program");
    return true;
}

// The window loads pictures on a worker: waits until it has shown (or given up) every one asked
// for, and the full pixels its commands wait for are in. False when one is still loading after
// the generous limit.
inline bool WaitForPictures(const app::TMainForm& form, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return !form.loadPending() && !form.fullPixels()->Reading(); }, timeoutMs);
}

// Sends a key where the platform sends it: to the focused control.
inline void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, key, mods);
    if (const auto* form = qobject_cast<const app::TMainForm*>(window))
        WaitForPictures(*form);
}

// Runs act on the first visible window of type T once it is up, from inside its modal loop.
template <class T> void WhenShown(QObject* context, std::function<void(T&)> act)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(*t);
                return;
            }
    });
    poll->start(10);
}

// The real main window with a settings folder of its own; ini is written into its Zorvex.ini
// first. Shown, active, 900 by 600, unless it ended at once (a full-screen start with Exit).
inline std::unique_ptr<app::TMainForm> MakeMainForm(QStringList args, const QString& ini = {})
{
    static QList<std::shared_ptr<QTemporaryDir>> configs;
    configs << std::make_shared<QTemporaryDir>();
    const auto loc = platform::TSettingsLocation::Resolve(configs.last()->path(), QString());
    if (!ini.isEmpty()) {
        QFile f(loc.SettingsFileName());
        if (f.open(QIODevice::WriteOnly))
            f.write(ini.toUtf8());
    }
    args.prepend("zorvex");
    auto form = std::make_unique<app::TMainForm>(loc, args);
    if (form->quietExit())
        return form;
    form->resize(900, 600);
    form->show();
    form->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(form.get())); }();
    return form;
}
