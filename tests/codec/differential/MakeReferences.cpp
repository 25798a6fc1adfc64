// Writes the reference PNG of every file of samples/ into a folder, decoded by the independent
// decoders and never by Zorvex: gdk-pixbuf, or ImageMagick for PCX (which gdk-pixbuf does not
// read) and for each page of a TIFF (gdk-pixbuf reads the first only). A page after the first is
// NAME.N.png. Run from the build folder:
//   tests/codec/differential/make-references ../samples ../tests/codec/differential/samples
#include "Pixbuf.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// ImageMagick's convert from `in` to `out`, with `options` between.
static bool magick(const fs::path& in, const std::string& options, const fs::path& out)
{
    std::string command = "/usr/bin/convert '";
    command += in.string();
    command += "' ";
    command += options;
    command += " PNG32:'";
    command += out.string();
    command += "'";
    return std::system(command.c_str()) == 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-references SAMPLES OUT\n");
        return 2;
    }
    const fs::path samples = argv[1], out = argv[2];
    fs::create_directories(out);
    int failures = 0;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        bool ok;
        if (ext == ".pcx") {
            ok = magick(entry.path(), "-depth 8", out / (name + ".png"));
        } else if (ext == ".tif" || ext == ".tiff") {
            // Page 0 is NAME.png, page N NAME.N.png.
            ok = magick(entry.path(), "-depth 8 +adjoin", out / (name + ".%d.png"));
            if (ok)
                fs::rename(out / (name + ".0.png"), out / (name + ".png"));
        } else {
            std::string error;
            const differential::Rgba picture = differential::pixbufDecode(entry.path().string(), error);
            ok = picture.valid() && differential::pixbufSavePng(picture, (out / (name + ".png")).string(), error);
            if (!ok)
                std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        }
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", name.c_str());
        failures += !ok;
    }
    return failures ? 1 : 0;
}
