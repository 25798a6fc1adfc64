#include "Pixbuf.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace differential {

Rgba pixbufDecode(const std::string& path, std::string& error)
{
    Rgba out;
    GError* err = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &err);
    if (!pb) {
        error = err ? err->message : "gdk-pixbuf could not load the file";
        if (err)
            g_error_free(err);
        return out;
    }
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* data = gdk_pixbuf_read_pixels(pb);
    if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) {
        error = "gdk-pixbuf returned an unexpected layout";
        g_object_unref(pb);
        return out;
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const guchar* s = data + std::size_t(y) * stride;
        std::uint8_t* d = out.pixels.data() + std::size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, s += channels, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = alpha ? s[3] : 255;
        }
    }
    g_object_unref(pb);
    return out;
}

bool pixbufSavePng(const Rgba& picture, const std::string& path, std::string& error)
{
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.width, picture.height);
    if (!pb) {
        error = "gdk-pixbuf could not allocate the picture";
        return false;
    }
    const int stride = gdk_pixbuf_get_rowstride(pb);
    guchar* data = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data + std::size_t(y) * stride, picture.pixels.data() + std::size_t(y) * picture.width * 4,
                    std::size_t(picture.width) * 4);
    GError* err = nullptr;
    const bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr);
    if (!ok) {
        error = err ? err->message : "gdk-pixbuf could not save the file";
        if (err)
            g_error_free(err);
    }
    g_object_unref(pb);
    return ok;
}

} // namespace differential
