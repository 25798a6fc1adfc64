#pragma once
// gdk-pixbuf as the independent decoder, behind a plain interface: its headers pull in GLib and
// GIO, whose `signals` members clash with Qt's keyword macros, so no Qt header sees them.
#include <cstdint>
#include <string>
#include <vector>

namespace differential {

// A decoded picture as 8-bit R, G, B, A, rows packed.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool valid() const { return width > 0 && height > 0; }
};

// The file as gdk-pixbuf decodes it (the first frame of an animation); on failure an invalid
// picture and the loader's message in error.
Rgba pixbufDecode(const std::string& path, std::string& error);
// Writes the picture as a PNG through gdk-pixbuf, alpha kept.
bool pixbufSavePng(const Rgba& picture, const std::string& path, std::string& error);

} // namespace differential
