#include "widgets/PlacementStore.h"

#include "platform/ProfileFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

int screenPpi(const QWidget* form)
{
    const QScreen* s = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    return s ? int(std::lround(s->logicalDotsPerInch())) : 96;
}

std::array<int, 4> rectToInts(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

TPlacementState StateOfShowCmd(int showCmd)
{
    switch (showCmd) {
    case 2:
    case 6:
    case 7: return TPlacementState::Minimized;
    case 3: return TPlacementState::Maximized;
    default: return TPlacementState::Normal;
    }
}

std::array<int, 4> ParseFourInts(const QString& text, const std::array<int, 4>& current)
{
    std::array<int, 4> v = current;
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (ok)
            v[size_t(i)] = n;
    }
    return v;
}

QString FormatFourInts(const std::array<int, 4>& v)
{
    return QStringLiteral("%1,%2,%3,%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

QRect FitIntoArea(const QRect& r, const QRect& available)
{
    if (available.isEmpty())
        return r;
    QRect fitted(r.topLeft(), r.size().boundedTo(available.size()));
    fitted.moveLeft(std::clamp(fitted.left(), available.left(), available.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), available.top(), available.bottom() + 1 - fitted.height()));
    return fitted;
}

TWindowPlacement ReadPlacement(const platform::ProfileFile& file, const QString& section, const QRect& current)
{
    TWindowPlacement p;
    p.Flags = file.readInteger(section, QStringLiteral("Flags"), 0);
    p.ShowCmd = file.readInteger(section, QStringLiteral("ShowCmd"), 1);
    if (const auto ppi = platform::ParseProfileInteger(file.readString(section, QStringLiteral("PixelsPerInch"))))
        p.PixelsPerInch = *ppi;
    if (file.hasKey(section, QStringLiteral("MinMaxPos")))
        p.MinMaxPos = ParseFourInts(file.readString(section, QStringLiteral("MinMaxPos")), {-1, -1, -1, -1});
    if (file.hasKey(section, QStringLiteral("NormPos"))) {
        const auto v = ParseFourInts(file.readString(section, QStringLiteral("NormPos")), rectToInts(current));
        p.NormPos = QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
    }
    return p;
}

bool WritePlacement(platform::ProfileFile& file, const QString& section, const TWindowPlacement& p)
{
    const QRect r = p.NormPos.value_or(QRect());
    return file.writeInteger(section, QStringLiteral("Flags"), p.Flags) &&
           file.writeInteger(section, QStringLiteral("ShowCmd"), p.ShowCmd) &&
           file.writeInteger(section, QStringLiteral("PixelsPerInch"), p.PixelsPerInch.value_or(96)) &&
           file.writeString(section, QStringLiteral("MinMaxPos"),
                            FormatFourInts(p.MinMaxPos.value_or(std::array{-1, -1, -1, -1}))) &&
           file.writeString(section, QStringLiteral("NormPos"), FormatFourInts(rectToInts(r)));
}

void TFormPlacement::RestoreFormPlacement(QWidget* form) const
{
    const platform::ProfileFile file(IniFileName);
    const TWindowPlacement p = ReadPlacement(file, IniSection, form->geometry());
    Qt::WindowStates state = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (StateOfShowCmd(p.ShowCmd)) {
    case TPlacementState::Minimized: state |= Qt::WindowMinimized; break;
    case TPlacementState::Maximized: state |= Qt::WindowMaximized; break;
    case TPlacementState::Normal: break;
    }
    const bool present = p.NormPos || p.MinMaxPos;
    const bool ppiMatches = !p.PixelsPerInch || *p.PixelsPerInch == screenPpi(form);
    const QRect r = p.NormPos.value_or(form->geometry());
    if (present && ppiMatches && r.left() < r.left() + r.width()) {
        // The screen that holds most of it; a screen that is gone leaves the primary one.
        const QScreen* home = QGuiApplication::primaryScreen();
        qint64 most = 0;
        for (const QScreen* s : QGuiApplication::screens()) {
            const QRect common = s->availableGeometry().intersected(r);
            const qint64 area = qint64(common.width()) * common.height();
            if (area > most) {
                most = area;
                home = s;
            }
        }
        form->setGeometry(home ? FitIntoArea(r, home->availableGeometry()) : r);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The first size too: no larger than the screen, placed where the window manager likes.
        form->resize(form->size().boundedTo(screen->availableGeometry().size()));
    }
    form->setWindowState(state);
}

TWindowPlacement TFormPlacement::PlacementOf(QWidget* form)
{
    TWindowPlacement p;
    const bool minimized = form->isMinimized() || QGuiApplication::applicationState() == Qt::ApplicationHidden;
    const bool maximized = form->windowState() & Qt::WindowMaximized;
    p.ShowCmd = minimized ? 2 : maximized ? 3 : 1;
    p.Flags = minimized && maximized ? 2 : 0; // restores to maximized
    p.PixelsPerInch = screenPpi(form);
    p.MinMaxPos = std::array{-1, -1, -1, -1};
    const QRect normal =
        form->normalGeometry().isValid() && (maximized || minimized) ? form->normalGeometry() : form->geometry();
    p.NormPos = normal;
    return p;
}

bool TFormPlacement::SaveFormPlacement(QWidget* form, platform::ProfileFile& file) const
{
    return WritePlacement(file, IniSection, PlacementOf(form));
}

} // namespace widgets
