// zorvex-cli info FILE...: what the probe says of a file, whether it ends early (which only
// reading it can tell), its GIF frames, and a photo's EXIF facts and colour profile; one fact a
// line, or with --json one object a line per file, for scripts that take stock of a collection.
#include "codec/Exif.h"
#include "imaging/Crde96.h"
#include "imaging/GifImage.h"
#include "imaging/Pipeline.h"
#include "platform/DirReader.h"
#include "tools/zorvex-cli/Commands.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace {

const char* const kHelp =
    "usage: zorvex-cli info [--json] [--] FILE...\n"
    "\n"
    "Prints what the codec's probe finds in each FILE (by content, not by extension): kind,\n"
    "format, width, height, bits, colors, description and pages; then reads the picture as the\n"
    "viewer does and says whether the file is truncated. GIF files add their frames; JPEG, PNG\n"
    "and TIFF files their EXIF facts (make, model, lens, exposure, aperture, ISO, focal length,\n"
    "date taken, orientation, GPS position) and the description of their ICC profile.\n"
    "\n"
    "  --json   one JSON object a line per file, with the same facts: \"file\", \"kind\", \"format\",\n"
    "           \"width\", \"height\", \"depth\", \"colours\", \"pages\", \"frames\", \"compression\" (TIFF),\n"
    "           \"description\", \"truncated\", \"exif\" {...}, \"icc\"; a file that cannot be read\n"
    "           gives {\"file\", \"error\"}. A name that is no UTF-8 shows U+FFFD for each byte that\n"
    "           is no character, and \"file_hex\" holds its bytes.\n"
    "  --       the end of the options: every later argument is a file\n"
    "\n"
    "Exit status 1, with the reason on standard error, when the probe refuses any file or a\n"
    "picture cannot be read; 2 for a wrong command line.\n";

// One fact: its text form's name and its JSON name (empty: not shown there), and its value.
using Value = std::variant<long long, double, bool, QString>;
struct Fact {
    const char* text;
    const char* json;
    Value value;
    const char* group = nullptr; // the JSON object it belongs to ("exif", "gps"); null: the top
};

struct Report {
    QString file;
    std::vector<Fact> facts;
    QString error;
};

void addExif(const codec::ExifFacts& x, std::vector<Fact>& facts)
{
    auto text = [&](const char* t, const char* j, const std::string& s, const char* group = "exif") {
        if (!s.empty())
            facts.push_back({t, j, QString::fromUtf8(s.data(), qsizetype(s.size())), group});
    };
    auto number = [&](const char* t, const char* j, const std::optional<double>& v, const char* group = "exif") {
        if (v && std::isfinite(*v))
            facts.push_back({t, j, *v, group});
    };
    text("make", "make", x.make);
    text("model", "model", x.model);
    text("lens make", "lens_make", x.lensMake);
    text("lens", "lens", x.lensModel);
    number("exposure", "exposure_s", x.exposureSeconds);
    number("aperture", "f_number", x.fNumber);
    if (x.iso)
        facts.push_back({"iso", "iso", static_cast<long long>(*x.iso), "exif"});
    number("focal length", "focal_length_mm", x.focalLengthMm);
    text("date taken", "date_taken", x.dateTaken);
    facts.push_back({"orientation", "orientation", static_cast<long long>(x.orientation), "exif"});
    number("latitude", "latitude", x.latitude, "gps");
    number("longitude", "longitude", x.longitude, "gps");
    number("altitude", "altitude_m", x.altitudeM, "gps");
}

Report inspect(const QString& path)
{
    Report r{path, {}, {}};
    imaging::TImageInfo facts;
    QString why;
    if (!imaging::QueryImageInfo(path, facts, &why)) {
        r.error = why;
        return r;
    }
    auto& f = r.facts;
    f.push_back({"kind", nullptr, static_cast<long long>(facts.Kind)});
    f.push_back({nullptr, "kind", imaging::ExtensionOfKind(facts.Kind)});
    f.push_back({"format", "format", facts.FormatName});
    f.push_back({"width", "width", static_cast<long long>(facts.Width)});
    f.push_back({"height", "height", static_cast<long long>(facts.Height)});
    f.push_back({"bits", "depth", static_cast<long long>(facts.Bits)});
    f.push_back({"colors", "colours", static_cast<long long>(facts.Colors)});
    f.push_back({"description", "description", facts.Description});
    f.push_back({"pages", "pages", static_cast<long long>(facts.PageCount)});
    if (facts.Kind == imaging::ikTif)
        f.push_back({nullptr, "compression", facts.Description});
    imaging::TLoadedPicture loaded;
    if (const imaging::TResult res = imaging::LoadPicture(path, imaging::TLoadOptions(), loaded); !res.Ok()) {
        r.error = res.Text;
        return r;
    }
    if (loaded.Picture->kind() == imaging::GraphicKind::Gif ||
        loaded.Picture->kind() == imaging::GraphicKind::Animation)
        if (const auto* anim = dynamic_cast<const imaging::AnimationSource*>(loaded.Picture.get()))
            f.push_back({"frames", "frames", static_cast<long long>(anim->frameCount())});
    if (codec::PictureMetadata meta; codec::ReadPictureMetadata(platform::EncodeFileName(path).constData(), meta)) {
        if (meta.exif.present)
            addExif(meta.exif, f);
        if (!meta.iccDescription.empty())
            f.push_back({"icc", "icc", QString::fromUtf8(meta.iccDescription.c_str())});
    }
    f.push_back({"truncated", "truncated", loaded.Info.Truncated}); // last, as the text form always ended
    return r;
}

// -- the text form --

QString textOf(const Value& v)
{
    if (const auto* i = std::get_if<long long>(&v))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v))
        return QString::number(*d, 'g', 10);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("yes, the file is truncated") : QStringLiteral("no");
    return std::get<QString>(v);
}

// -- the JSON form --

// s as a JSON string: quotes, backslashes and control characters escaped; what is no
// character (a lone surrogate, as a file name that is no UTF-8 decodes) becomes U+FFFD.
void appendJson(QByteArray& out, const QString& s)
{
    out += '"';
    QString clean;
    clean.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            clean += c;
            clean += s[++i];
        } else if (c.isSurrogate()) {
            clean += QChar(0xFFFD);
        } else {
            clean += c;
        }
    }
    for (const char ch : clean.toUtf8()) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20 || u == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            switch (ch) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        } else {
            out += ch;
        }
    }
    out += '"';
}

void appendJson(QByteArray& out, const Value& v)
{
    if (const auto* i = std::get_if<long long>(&v))
        out += QByteArray::number(*i);
    else if (const auto* d = std::get_if<double>(&v))
        out += QByteArray::number(*d, 'g', 10);
    else if (const auto* b = std::get_if<bool>(&v))
        out += *b ? "true" : "false";
    else
        appendJson(out, std::get<QString>(v));
}

QByteArray jsonLine(const Report& r)
{
    QByteArray out = "{\"file\":";
    appendJson(out, r.file);
    const QByteArray bytes = platform::EncodeFileName(r.file);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) // no UTF-8: the name's own bytes as well
        out += ",\"file_hex\":\"" + bytes.toHex() + '"';
    if (!r.error.isEmpty()) {
        out += ",\"error\":";
        appendJson(out, r.error);
        return out + "}\n";
    }
    auto members = [&](const char* group) {
        QByteArray part;
        for (const Fact& f : r.facts) {
            if (!f.json || (group ? !f.group || std::strcmp(group, f.group) : f.group != nullptr))
                continue;
            if (!part.isEmpty() || !group)
                part += ',';
            part += '"';
            part += f.json;
            part += "\":";
            appendJson(part, f.value);
        }
        return part;
    };
    out += members(nullptr);
    const QByteArray gps = members("gps");
    QByteArray exif = members("exif");
    if (!gps.isEmpty())
        exif += (exif.isEmpty() ? "" : ",") + QByteArray("\"gps\":{") + gps + '}';
    if (!exif.isEmpty())
        out += ",\"exif\":{" + exif + '}';
    return out + "}\n";
}

int info(int argc, char** argv)
{
    bool json = false, options = true;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && (!std::strcmp(a, "--help") || !std::strcmp(a, "-h"))) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (options && !std::strcmp(a, "--json")) {
            json = true;
        } else if (options && !std::strcmp(a, "--")) {
            options = false;
        } else if (options && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "zorvex-cli info: unknown option '%s'\n(see zorvex-cli info --help)\n", a);
            return 2;
        } else {
            files.push_back(platform::DecodeFileName(a));
        }
    }
    if (files.empty() || (!json && files.size() != 1)) {
        std::fprintf(stderr, "usage: zorvex-cli info FILE\n       zorvex-cli info --json FILE...\n");
        return 2;
    }
    imaging::InitCodec(QStringLiteral("zorvex-cli"));
    int status = 0;
    for (const QString& file : files) {
        const Report r = inspect(file);
        if (json) {
            const QByteArray line = jsonLine(r);
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        } else {
            for (const Fact& f : r.facts)
                if (f.text)
                    std::printf("%s: %s\n", f.text, qPrintable(textOf(f.value)));
        }
        if (!r.error.isEmpty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(platform::FileNameForDisplay(file)),
                         qPrintable(r.error));
            status = 1;
        }
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

cli::Register reg("info", "what the probe finds in picture files, and their EXIF facts", info);

} // namespace
