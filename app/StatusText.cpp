#include "app/StatusText.h"

#include "config/MessageTable.h"
#include "platform/DirReader.h"

#include <QFileInfo>

namespace app {

QString ColorDepthText(std::int64_t colors)
{
    if (colors == 16777216)
        return QStringLiteral("True color");
    return QStringLiteral("%1 colors").arg(colors);
}

std::int64_t ColorCountForBits(int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 32)
        return 16777216;
    return std::int64_t(1) << bits;
}

QString GifAttributesText(bool transparent, bool interlaced, bool animated, int frameCount, int currentFrame,
                          bool animationOff)
{
    QString text;
    if (transparent)
        text += QLatin1String("Transparent_");
    if (interlaced)
        text += QLatin1String("_Interlaced_");
    if (animated) {
        const QString of = animationOff ? QStringLiteral("%1 of ").arg(currentFrame) : QString();
        text += QStringLiteral("_Animated, %1%2 frames").arg(of).arg(frameCount);
    }
    text.replace(QLatin1String("__"), QLatin1String(",  "));
    text.remove(QLatin1Char('_'));
    return text;
}

QString FormatMessage(QString text, std::initializer_list<long long> numbers)
{
    qsizetype from = 0;
    for (long long n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"), from);
        if (at < 0)
            break;
        const QString digits = QString::number(n);
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
    return text;
}

QString ReasonInSentence(const QString& reason)
{
    // The one name that begins a reader's text; abbreviations show by their second capital.
    if (reason.startsWith(QLatin1String("Ghostscript")))
        return reason;
    if (reason.size() > 1 && reason[0].isUpper() && !reason[1].isUpper())
        return reason[0].toLower() + reason.mid(1);
    return reason;
}

StatusTexts ComposeStatus(const StatusFacts& f)
{
    StatusTexts t;
    if (f.kind == kKindNone) {
        t.bold = true;
        if (!f.fileName.isEmpty()) {
            t.panel[0] = config::MessageText(config::Msg::ErrorLoadingImage);
            if (!f.loadError.isEmpty())
                t.panel[0] += QLatin1String(": ") + ReasonInSentence(f.loadError);
        }
        return t;
    }
    t.panel[0] = platform::FileNameForDisplay(QFileInfo(f.fileName).fileName());
    t.panel[1] = QStringLiteral("%1x%2").arg(f.width).arg(f.height);
    if (f.zoomX != 100 || f.zoomY != 100)
        t.panel[1] += f.zoomX == f.zoomY ? QStringLiteral(" (%1 %)").arg(f.zoomX)
                                         : QStringLiteral(" (%1 % x %2 %)").arg(f.zoomX).arg(f.zoomY);
    switch (f.type) {
    case PictureType::Bitmap:
        if (f.kind != kKindCursor && f.kind != kKindAnimatedCursor) {
            t.panel[1] += QLatin1String(", ") + ColorDepthText(ColorCountForBits(f.bits));
            t.panel[2] = f.formatName;
            if (f.description.trimmed().toLower() != QLatin1String("none"))
                t.panel[3] = f.description;
            if (f.kind == kKindTiff && f.pageCount > 1)
                t.panel[3] +=
                    FormatMessage(config::MessageText(config::Msg::PagesSuffix), {f.pageNumber + 1, f.pageCount});
            break;
        }
        t.panel[2] = f.formatName;
        break;
    case PictureType::Gif: {
        t.panel[1] += FormatMessage(config::MessageText(config::Msg::ColorsSuffix), {f.gifColors});
        const bool known = f.gifVersion == QLatin1String("GIF87a") || f.gifVersion == QLatin1String("GIF89a");
        t.panel[2] = known ? f.gifVersion : QStringLiteral("GIF-?");
        t.panel[3] = GifAttributesText(f.transparent, f.interlaced, f.frameCount > 1, f.frameCount, f.currentFrame + 1,
                                       !f.animate);
        break;
    }
    case PictureType::Other: t.panel[2] = f.formatName; break;
    }
    // The format panel says that the picture is what a cut-off file held, in front, where its
    // narrow width still shows it ("truncated JPEG"); the whole text is the panel's tip.
    if (f.truncated)
        t.panel[2] = QLatin1String("truncated ") + t.panel[2];
    // The details panel says why the colours may look off; the picture is shown all the same.
    if (f.profileBroken && f.type == PictureType::Bitmap)
        t.panel[3] +=
            (t.panel[3].isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("broken color profile ignored");
    return t;
}

std::array<int, 4> StatusPanelWidths(int barWidth)
{
    std::array<int, 4> w = kStatusPanelWidths;
    w[0] = std::max(0, barWidth - (w[1] + w[2] + w[3]));
    return w;
}

} // namespace app
