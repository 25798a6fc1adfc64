// Text output of the metafile device context: fonts by the faces metafiles name, 8-bit text in
// the font's character set, alignment, advances and the opaque box.
#include "imaging/MetafileDc.h"

#include <QFontMetricsF>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace imaging::gdi {

namespace {

const char* codecForCharset(int charset)
{
    switch (charset) {
    case 77: return "macintosh";
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "IBM437";
    default: return "windows-1252";
    }
}

// The faces metafiles name most, with the metric-compatible faces that ship with Ghostscript,
// so that text keeps its width; then the generic family that the pitch-and-family byte asks for.
QStringList fontFamilies(const LogFont& lf)
{
    static const struct {
        const char* face;
        const char* local;
    } kFaces[] = {
        {"arial", "Nimbus Sans"},
        {"helvetica", "Nimbus Sans"},
        {"arial narrow", "Nimbus Sans Narrow"},
        {"times new roman", "Nimbus Roman"},
        {"times", "Nimbus Roman"},
        {"courier new", "Nimbus Mono PS"},
        {"courier", "Nimbus Mono PS"},
        {"symbol", "Standard Symbols PS"},
        {"ms sans serif", "Nimbus Sans"},
        {"ms serif", "Nimbus Roman"},
        {"tahoma", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},
    };
    QStringList families;
    const QString face = lf.face.isEmpty() ? QStringLiteral("Arial") : lf.face;
    families << face;
    for (const auto& f : kFaces)
        if (face.compare(QLatin1String(f.face), Qt::CaseInsensitive) == 0)
            families << QString::fromLatin1(f.local);
    switch (lf.pitchAndFamily & 0xF0) {
    case 0x10: families << QStringLiteral("serif"); break;
    case 0x30: families << QStringLiteral("monospace"); break;
    default: families << QStringLiteral("sans-serif"); break;
    }
    return families;
}

// The font a LOGFONT asks for at sy target pixels per logical unit, with the horizontal stretch
// its width gives; false when its size is not one to draw (nothing, or far beyond the target).
bool textFont(const LogFont& lf, double sx, double sy, double maxPixels, QFont& font, double& stretch)
{
    font.setFamilies(fontFamilies(lf));
    // LOGFONT weights run 100 to 900 like Qt's.
    font.setWeight(QFont::Weight(std::clamp(lf.weight == 0 ? 400 : lf.weight, 100, 900)));
    font.setItalic(lf.italic);
    font.setUnderline(lf.underline);
    font.setStrikeOut(lf.strikeOut);
    // A negative height is the character height (em); a positive one the cell height.
    double em = lf.height == 0 ? 12 / std::max(sy, 1e-9) : std::abs(double(lf.height));
    if (lf.height > 0) {
        font.setPixelSize(100);
        const QFontMetricsF fm(font);
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0)
            em = em * 100 / cell;
    }
    const double emPx = em * sy;
    if (!std::isfinite(emPx) || emPx < 0.5 || emPx > maxPixels)
        return false;
    font.setPixelSize(std::max(1, int(std::lround(emPx))));
    const QFontMetricsF fm(font);
    stretch = 1;
    if (lf.width > 0 && fm.averageCharWidth() > 0)
        stretch = std::clamp(lf.width * sx / fm.averageCharWidth(), 0.05, 20.0);
    return true;
}

// Each code unit's advance in target pixels: the record's own, else the font's, stretched; and
// their sum.
QList<double> advancesOf(const QString& text, const QList<double>& dx, double sx, const QFontMetricsF& fm,
                         double stretch, double& width)
{
    QList<double> advances;
    width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        double a;
        if (i < dx.size())
            a = dx[i] * sx;
        else
            a = fm.horizontalAdvance(text.mid(i, 1)) * stretch;
        advances.append(a);
        width += a;
    }
    return advances;
}

// Where the text starts from its reference point, in target pixels, for the alignment flags.
QPointF alignedStart(int textAlign, double width, const QFontMetricsF& fm)
{
    double x = 0, y = 0;
    if ((textAlign & 6) == TA_CENTER)
        x = -width / 2;
    else if ((textAlign & 6) == TA_RIGHT)
        x = -width;
    if ((textAlign & 24) == TA_BASELINE)
        y = 0;
    else if ((textAlign & 24) == TA_BOTTOM)
        y = -fm.descent();
    else
        y = fm.ascent();
    return {x, y};
}

// Characters one by one at their own advances, each stretched; a surrogate pair stays together.
void drawSpaced(QPainter& p, const QString& text, const QList<double>& advances, QPointF start, double stretch,
                const QTransform& local)
{
    double pos = start.x();
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTransform glyph = QTransform::fromScale(stretch, 1) * QTransform::fromTranslate(pos, start.y()) * local;
        p.setTransform(glyph);
        p.drawText(QPointF(0, 0), text.mid(i, n));
        for (qsizetype k = 0; k < n; ++k)
            pos += advances[i + k];
        i += n - 1;
    }
}

} // namespace

// Text ---------------------------------------------------------------------------------------

QString Dc::decodeText(const QByteArray& bytes) const
{
    QStringDecoder decoder(codecForCharset(state_.font.font.charset));
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    QString s = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : s;
}

void Dc::textOut(QPointF ref, const QString& text, const QList<double>& dx, int options, const QRectF* rect)
{
    if (inPath_)
        return;
    const QTransform t = logicalToTarget();
    const LogFont& lf = state_.font.font;
    const double sx = scaleX(t), sy = scaleY(t);
    p_.setTransform(QTransform());

    if (rect && (options & ETO_OPAQUE)) {
        const QRectF r = t.mapRect(rect->normalized());
        if (sane(r))
            p_.fillRect(r, state_.bkColor);
    }
    // Glyph indices name glyphs of the writer's font, which we do not have; drawn as
    // characters of another font they would be garbage.
    if (text.isEmpty() || (options & ETO_GLYPH_INDEX))
        return;

    QFont font;
    double stretch = 1;
    if (!textFont(lf, sx, sy, 4 * std::max(target_.height(), target_.width()) + 100, font, stretch))
        return;
    const QFontMetricsF fm(font);

    double width = 0;
    const QList<double> advances = advancesOf(text, dx, sx, fm, stretch, width);
    const bool updateCp = state_.textAlign & TA_UPDATECP;
    QPointF origin = t.map(updateCp ? state_.current : ref);
    if (!sane(QRectF(origin, QSizeF(1, 1))))
        return;

    const QPointF start = alignedStart(state_.textAlign, width, fm);
    const double x = start.x(), y = start.y();

    p_.save();
    if (rect && (options & ETO_CLIPPED))
        p_.setClipRect(t.mapRect(rect->normalized()), Qt::IntersectClip);
    QTransform local;
    local.translate(origin.x(), origin.y());
    // A world transform that turns the page turns the text with it; mirroring mappings keep
    // text readable, as GDI does.
    if (t.determinant() > 0 && (t.m12() != 0 || t.m11() < 0))
        local.rotate(qRadiansToDegrees(std::atan2(t.m12(), t.m11())));
    if (lf.escapement)
        local.rotate(-(lf.escapement / 10.0));
    p_.setTransform(local);
    if (state_.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        p_.fillRect(QRectF(x, y - fm.ascent(), width, fm.ascent() + fm.descent()), state_.bkColor);
    p_.setFont(font);
    p_.setPen(state_.textColor);
    if (dx.isEmpty() && stretch == 1) {
        p_.drawText(QPointF(x, y), text);
    } else {
        drawSpaced(p_, text, advances, start, stretch, local);
    }
    p_.restore();
    applyClip();
    if (updateCp && sx > 0)
        state_.current.rx() += width / sx;
}

} // namespace imaging::gdi
